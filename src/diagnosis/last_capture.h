// The last successful capture, kept for an anonymous submission of its stack.
// Replaced as a whole by every successful capture, untouched by every failed attempt.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "diagnosis/hang_category.h"
#include "diagnosis/stack_frame.h"

// Every frame of the last successful capture, walk order; empty until the first one.
const std::vector<StackFrame>& last_capture_frames();

// Its category; kNoCategory until the first successful capture.
HangCategory last_capture_category();

// The instance's product version text unchanged (empty when unreadable, never "(unknown)").
const std::u16string& last_capture_version();

// Called by the capture action only.
void set_last_capture(std::vector<StackFrame> frames, HangCategory category, std::u16string version);

// Back to the start-up state (tests).
void reset_last_capture();
