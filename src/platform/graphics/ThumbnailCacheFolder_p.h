#pragma once
// The folders of the desktop's thumbnail cache and the files in them, reached without following a
// link and used only when they are this user's own: another user's or a linked entry could show a
// picture that is not the file's, or make the program write where it should not.

#include "System.h"

#include <optional>
#include <string>
#include <vector>

namespace platform::thumbnails {

class TCacheFolder {
public:
    // The folder Parts below $XDG_CACHE_HOME/thumbnails (~/.cache when that is not set), each a real
    // directory owned by this user that no one else may enter; Create makes the missing ones.
    static std::optional<TCacheFolder> Open(const std::vector<String>& Parts, bool Create);

    TCacheFolder(TCacheFolder&& Other) noexcept;
    TCacheFolder& operator=(TCacheFolder&&) = delete;
    ~TCacheFolder();

    // The whole file Name when it is a regular file of this user of at most MaxBytes.
    std::optional<std::string> Read(const String& Name, long long MaxBytes) const;
    // Whether this user may create files in the folder.
    bool Writable() const;
    // Replaces Name with Bytes at once (a file of the folder renamed over it), readable by this
    // user only; false when it could not.
    bool Write(const String& Name, const std::string& Bytes) const;

private:
    explicit TCacheFolder(int Fd)
        : FFd(Fd)
    {
    }
    int FFd;
};

} // namespace platform::thumbnails
