#pragma once
// The directory of dialable metering nodes, read once from gsm_csd.ini when
// the window is created.
#include <array>
#include <filesystem>
#include <string>
#include <string_view>

namespace talvik {

inline constexpr int kMaxNodes = 255;
// A node directory larger than this is not read: no nodes.
inline constexpr std::size_t kMaxNodeDirectoryBytes = 1024 * 1024;

// Slot 0 stays empty: the node box's "no selection" (index -1) lands there.
// Texts are UTF-8, converted from the file's code page when it is 1251.
struct NodeDirectory {
  std::array<std::string, 256> phones, names;
  // "host:port" of a node reached over TCP (a serial-device server or a
  // modem in transparent mode); empty for a node that is dialled.
  std::array<std::string, 256> addresses;
  int count = 0;
  int declared = 0;  // kol_uzlov as the file gives it: above count when it declares more than 255
};

// Section "baza": "kol_uzlov", then "tel_"N, "name_u"N and "ip_"N for
// N = 1..count ("ip_"N is ours: a reader that knows only the first two
// passes it over).
// A missing file, section or key gives 0 nodes or an empty text; a count that
// is not an integer, or is not above 0, gives no nodes; more than 255 keeps
// the first 255 (declared keeps the file's count, so the rest can be told). Read the way the Windows INI readers do: names without
// regard to ASCII case, blanks around names and values trimmed, values
// otherwise verbatim, the first of duplicate keys, ';' lines are comments.
// A file that begins with a UTF-8 byte-order mark, or one that is valid UTF-8
// and holds bytes above 127, is read as UTF-8; any other as code page 1251.
// Only a regular file (also through a link) of at most 1 MB is read; a
// directory, FIFO, device or larger file counts as a missing file.
void LoadNodeDirectory(const std::filesystem::path& iniPath, NodeDirectory& dir);
// The same reading of the file's bytes already in memory.
void ParseNodeDirectory(std::string_view text, NodeDirectory& dir);

}  // namespace talvik
