#pragma once
// The few things the report files need of the operating system beyond
// standard C: the end offset, cutting a file back, forcing it to disk, and
// noticing that an open file's name is gone. One form per platform.
#include <cstdint>
#include <cstdio>

namespace talvik {

std::int64_t EndOffset(std::FILE* f);         // -1 when unknown
void CutTo(std::FILE* f, std::int64_t size);  // best effort
int SyncToDisk(std::FILE* f);                 // 0, or the errno of the failure
bool NameRemoved(std::FILE* f);               // false when it cannot tell

}  // namespace talvik
