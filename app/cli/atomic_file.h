// The --output file of tieba-harvest: written beside its target and put in
// its place only once it is whole. The class is defined per platform, in
// system_posix.cpp and system_win.cpp; TemporaryName in atomic_file.cpp.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

namespace tieba {

// The name an output file is written under beside its target, whose own
// name (the last part of its path, UTF-8) is name: name + ".partial-XXXXXX",
// the X's for the caller to turn into random letters. When that would be
// longer than most (in bytes, or with utf16 in UTF-16 units, as the file
// system counts), name is cut short at the start of a character, so the
// temporary name fits wherever the target's name fits.
// TemporaryName("names.txt", 255, false) -> "names.txt.partial-XXXXXX";
// TemporaryName(std::string(250, 'a'), 255, false) -> 240 'a's + ".partial-XXXXXX".
std::string TemporaryName(std::string_view name, std::size_t most, bool utf16);

// Where --output puts the names, never destroying what it does not replace.
// A file (or a missing one) is written in its folder, on Linux into a file
// without a name (O_TMPFILE) that Commit names, elsewhere (and where the
// file system has no such files) under a temporary name from the start, and
// renamed over the target by Commit, so the target is either what it was
// or the whole new content, never a part; the new file keeps the old one's
// mode (and owner, where the user may set it). A symbolic link is followed:
// the file it finally names is the one replaced, the link stays. A device
// or a pipe (/dev/null, a FIFO; NUL or CON on Windows) is written in place.
// A folder, a file the user may not write, another user's file in a sticky
// folder and a block device are refused by Open. Dropped without Commit, or when a signal or
// console event ends the program (see CatchStopSignals), the temporary file is removed; on Windows
// it is marked for deletion until Commit, so even a killed program leaves
// none. Hard links to a replaced file keep the old content. The new file
// gets the old one's owner (where allowed), mode, ACL and extended
// attributes, so it is never readable by more than the old one was.
// Example: Open("names.tsv") creates a file without a name (or
// "names.tsv.partial-Ab3xYz"); Commit() names it "names.tsv.partial-Ab3xYz"
// and renames it to "names.tsv". Open("/dev/null") writes to /dev/null itself.
class AtomicFile {
 public:
  AtomicFile() = default;
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;
  ~AtomicFile();

  // Readies path for writing; false (with errno) when it cannot be written:
  // EISDIR for a folder, EACCES for a file or folder the user may not
  // write, ENOENT for a missing folder, EPERM for a file the rename could
  // not replace (another user's, in a sticky folder such as /tmp) or whose
  // extended attributes (its ACL among them) cannot be given to the new one.
  bool Open(const std::string& path);
  // After a refused Open: why, in words that name the folder or what else is
  // at fault, where errno alone would not say it; "" otherwise.
  // Open("/ro/names.txt") fails -> "the folder /ro/ cannot be written:
  // Permission denied".
  const std::string& refusal() const { return refusal_; }
  // The stream to write to; nullptr before Open.
  std::FILE* stream() const { return stream_; }
  // Flushes and closes the stream; a temporary file is synced and renamed
  // over the target. False when any write failed or the rename did, and the
  // target is then untouched (a device or pipe keeps what reached it).
  bool Commit();

 private:
  std::string target_;
  std::string temporary_;  // empty when writing in place or without a name
  // A file without a name yet (Linux's O_TMPFILE): the temporary name it is
  // given at Commit, its X's still to be filled.
  std::string pattern_;
  std::string refusal_;
  std::FILE* stream_ = nullptr;
};

}  // namespace tieba
