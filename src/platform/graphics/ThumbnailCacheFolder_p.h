#pragma once
// The folders of the desktop's thumbnail cache and the files in them, reached without following a
// link and used only when they are this user's own and no one else may change them: another
// user's or a linked entry could show a picture that is not the file's, or make the program write
// where it should not. Entries are written only into private folders (mode 0700), as the cache
// makes them; a folder other programs made readable by all (0755) is read from only.

#include "System.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform::thumbnails {

class TCacheFolder {
public:
    // The folder Parts below $XDG_CACHE_HOME/thumbnails (~/.cache when that is not set), each a real
    // directory owned by this user that no one else may change; Create makes the missing ones,
    // private.
    static std::optional<TCacheFolder> Open(const std::vector<String>& Parts, bool Create);

    TCacheFolder(TCacheFolder&& Other) noexcept;
    TCacheFolder& operator=(TCacheFolder&&) = delete;
    ~TCacheFolder();

    // The whole file Name when it is a regular file of this user of at most MaxBytes.
    std::optional<std::string> Read(const String& Name, long long MaxBytes) const;
    // Whether entries may be written here: the folder is private, and this user may create files.
    bool Writable() const;
    // Replaces Name with Bytes at once (a file of the folder renamed over it), readable by this
    // user only; false when it could not or the folder is not private. The first write of the
    // program into a folder removes what writes killed half-way left there.
    bool Write(const String& Name, const std::string& Bytes) const;

private:
    TCacheFolder(int Fd, bool Private, String Path)
        : FFd(Fd)
        , FPrivate(Private)
        , FPath(std::move(Path))
    {
    }
    void RemoveLeftoversOnce() const;

    int FFd;
    bool FPrivate;
    String FPath;
};

} // namespace platform::thumbnails
