// The time stamp in every backup name.
#pragma once
#include <ctime>
#include <string>

// The local time now as "%Y%m%d_%H%M%S" (15 characters).
std::u16string make_timestamp();

// The local time now, broken down; safe on any thread (timestamp_win32.cpp, timestamp_posix.cpp).
std::tm local_time_now();
