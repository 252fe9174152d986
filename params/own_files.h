#pragma once
// The report files this program made. A name it made is appended to (a
// second identification within one minute keeps the first one's reports);
// any other name is created exclusively, so a file another program made,
// or is writing at this moment, is never written into.
#include <cstdio>
#include <filesystem>

namespace talvik {

// Opens the file for appending, unbuffered: this program's own, or newly
// created for it. Null when another program's file holds the name (taken
// is set) or it cannot be made (errno set).
std::FILE* OpenOwnFile(const std::filesystem::path& path, bool& taken);
// Whether this program made the file (it may append to it).
bool IsOwnFile(const std::filesystem::path& path);
// Whether the name is free for this program: its own, or no regular file there.
bool OwnOrFree(const std::filesystem::path& path);
// A file this program made and removed again.
void ForgetOwnFile(const std::filesystem::path& path);

}  // namespace talvik
