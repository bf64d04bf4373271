// What the system needs of the operating system: the user's documents
// folder, listing and making folders, reading and replacing a file, a message
// box and opening a web page. One implementation per OS (posix/, win32/).
#pragma once

#include <cstddef>
#include <functional>

namespace os {

// '/' on POSIX, '\\' on Windows: the separator the system puts into paths.
char pathSeparator();
// Whether the file system takes names without regard to case (Windows).
bool namesIgnoreCase();
// Whether c ends a path component here (Windows also takes '/').
bool isPathSeparator(char c);

// The user's documents folder, without a trailing separator. False, with
// the buffer untouched, when it is unknown or does not fit in size bytes.
bool documentsFolder(char* folder, std::size_t size);

// Called once per entry, by name without regard to case (the order a Windows
// folder lists in; the POSIX listing is sorted to match); return false to stop.
using FolderVisitor = std::function<bool(const char* name, bool isDirectory)>;
// Lists every entry of a folder ("." and ".." included where the OS lists
// them). False when the folder cannot be listed.
bool listFolder(const char* folder, const FolderVisitor& visit);

bool folderExists(const char* path);
// True when the folder was made or already is a folder.
bool createFolder(const char* path);

// Moves source over target in one step, replacing a target that exists.
bool replaceFile(const char* source, const char* target);

// Makes path a file of exactly these size bytes in one step: they go to a
// new file of this call's own beside path (a unique name beginning with
// '.', created exclusively, so never through a link, into a FIFO or over
// anyone else's file), which then replaces path. A reader sees the old file
// or the new one, never a part of either. On false, path is as it was and
// the new file is gone.
bool writeFileReplacing(const char* path, const void* data, std::size_t size);

// Reads a regular file that is exactly size bytes long into data. Nothing
// else is opened for long or read: a FIFO, device or folder of that name is
// refused without blocking, as is a file of another size. On false, data may
// hold part of the file.
bool readRegularFile(const char* path, void* data, std::size_t size);

// Blocks until the user has closed the box.
void showMessageBox(const char* caption, const char* text);
// Hands the address to the desktop's browser without waiting for it.
bool openWebPage(const char* address);

}  // namespace os
