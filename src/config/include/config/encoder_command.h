#pragma once
// The encoder command of headless runs: a printf-like template from the
// settings file, filled with the frame width and height.

#include <cstddef>
#include <string>

// Fills `templ` with `width` then `height`. The template holds "%%" for a
// percent sign and two integer conversions (d, i, u, x, X or o), each with
// optional flags (-+ #0) and a field width of at most three digits, or no
// conversion at all (copied as it stands). Anything else is refused, as is a
// result of more than `max_length` characters. Throws
// std::invalid_argument naming `key` and the fault. The template is never
// used as a format string itself.
std::string format_encoder_command(const std::string& templ, unsigned int width, unsigned int height,
                                   std::size_t max_length, const std::string& key);

// Whether `command` (filled in) ends in a blank, so that an output appended to
// it is its last word: the file the encoder writes. An output appended to any
// other command runs on into its last word and names some other file.
bool output_is_last_word(const std::string& command);
