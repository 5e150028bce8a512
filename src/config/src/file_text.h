#pragma once
// The text of a settings, case or probe file as UTF-8, whichever encoding of
// Unicode it is saved in.

#include <string>

// `bytes` as UTF-8. A file in UTF-32 or UTF-16, big- or little-endian, is told
// by its byte order mark or, without one, by where its zero bytes lie (see
// file_text.cpp); any other file is UTF-8 and returned as it is, so that a NUL
// byte in it stays a NUL character. A byte order mark is dropped; a unit that
// is no character becomes U+FFFD. A file without a byte order mark that looks
// like UTF-16 or UTF-32 but cannot be told from UTF-8 holding NUL bytes throws
// std::runtime_error: "the file looks like UTF-16LE without a byte order mark,
// but <why>: save it as UTF-8, or with a byte order mark".
std::string asUtf8(const std::string& bytes);
