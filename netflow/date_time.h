#pragma once

// Local date-times, their text in the user's formats, and the local wall clock.
#include "netflow/date_time_format.h"
#include "netflow/date_time_memo.h"
#include "netflow/local_clock.h"
#include "netflow/local_date_time.h"
