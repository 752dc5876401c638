#pragma once

// Local date-times, their text in the user's formats, and the local wall clock.
#include "timetext/date_time_format.h"
#include "timetext/date_time_memo.h"
#include "timetext/local_clock.h"
#include "timetext/local_date_time.h"
