#pragma once

// Resident memory of this process in bytes, after handing freed heap back to the system, so that
// differences measure what is really kept.
long ResidentBytes();
