// JSON text that keeps file names exactly.
//
// A file name is a string of bytes; on Linux it is usually UTF-8 but need not
// be (collections unpacked from old archives hold Latin-1 names). A JSON
// writer that meets a byte sequence that is not UTF-8 either fails or puts
// U+FFFD in its place, and then the name no longer names the file. Here
// valid UTF-8 is written as it is and every byte that is not part of valid
// UTF-8 is escaped as the lone surrogate \udcXX (XX the byte), the
// convention of Python's "surrogateescape": a reader that knows it gets the
// bytes back, any other still sees a distinct, visible character.
//
//   jsonString(bytes)  the quoted JSON string
//   jsonLine(value)    compact JSON (as nlohmann's dump()), every string in
//                      it written by jsonString
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace resonote {

std::string jsonString(std::string_view bytes);
std::string jsonLine(const nlohmann::ordered_json& value);

}  // namespace resonote
