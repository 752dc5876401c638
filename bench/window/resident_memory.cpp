/*
 * Trims the heap, then multiplies the second field of /proc/self/statm, a page count, by the page
 * size.
 */
#include "resident_memory.h"

#include <malloc.h>
#include <unistd.h>

#include <fstream>

long ResidentBytes() {
  malloc_trim(0);
  std::ifstream statm("/proc/self/statm");
  long size_pages = 0;
  long resident_pages = 0;
  statm >> size_pages >> resident_pages;
  return resident_pages * sysconf(_SC_PAGESIZE);
}
