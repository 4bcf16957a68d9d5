#pragma once

#include "model/AudioBuffer.h"

// The level of a buffer from 0 to 1: the RMS of its first channel in decibels, mapped
// linearly from -60 dB (0) to 0 dB (1) and clamped. 0.35 (-39 dB) counts as speech.
float audioLevel(const AudioBuffer& buffer);
