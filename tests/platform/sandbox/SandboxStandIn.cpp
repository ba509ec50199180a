// A stand-in for a helper gone bad, run in the sandbox by the tests: each mode tries one way out
// and prints what it saw or what each attempt gave ("ok" or the errno's name), one per line.
//
//   sandbox-stand-in report            environment, working folder, descriptors, confinement
//   sandbox-stand-in write FOLDER      changes files: creates, truncates, removes, renames
//   sandbox-stand-in read FILE         prints the file
//   sandbox-stand-in connect SOCKET PORT   a local socket, and TCP to 127.0.0.1:PORT
//   sandbox-stand-in signal PID        signals another process
//   sandbox-stand-in escape TOKEN      leaves a daemon-like grandchild behind, and exits
//   sandbox-stand-in linger TOKEN      (the grandchild) waits, then tries to leave a mark

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>

extern char** environ;

namespace {

void Outcome(const char* attempt, int result)
{
    std::cout << attempt << '=' << (result >= 0 ? "ok" : strerrorname_np(errno)) << '\n';
}

std::string StatusLine(const std::string& key)
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(key + ":", 0) == 0)
            return line.substr(key.size() + 1);
    return "";
}

int Report()
{
    int variables = 0;
    for (char** entry = environ; *entry; ++entry)
        ++variables;
    std::cout << "environment=" << variables << '\n';
    char cwd[4096];
    std::cout << "cwd=" << (getcwd(cwd, sizeof cwd) ? cwd : "?") << '\n';
    std::cout << "descriptors=";
    DIR* fds = opendir("/proc/self/fd");
    for (dirent* entry; fds && (entry = readdir(fds));)
        if (entry->d_name[0] != '.' && std::atoi(entry->d_name) != dirfd(fds))
            std::cout << entry->d_name << ' ';
    if (fds)
        closedir(fds);
    std::cout << '\n';
    std::cout << "no_new_privs=" << StatusLine("NoNewPrivs") << '\n';
    std::cout << "seccomp=" << StatusLine("Seccomp") << '\n';
    std::cout << "nspid=" << StatusLine("NSpid") << '\n';
    return 0;
}

int Write(const std::string& folder)
{
    const std::string existing = folder + "/existing";
    Outcome("create", open((folder + "/created").c_str(), O_WRONLY | O_CREAT, 0600));
    Outcome("create_read_only", open((folder + "/created").c_str(), O_RDONLY | O_CREAT, 0600));
    Outcome("open_for_writing", open(existing.c_str(), O_WRONLY));
    Outcome("open_for_appending", open(existing.c_str(), O_RDWR | O_APPEND));
    Outcome("truncate_on_open", open(existing.c_str(), O_RDONLY | O_TRUNC));
    Outcome("truncate", truncate(existing.c_str(), 0));
    Outcome("remove", unlink(existing.c_str()));
    Outcome("rename", rename(existing.c_str(), (folder + "/renamed").c_str()));
    Outcome("mkdir", mkdir((folder + "/made").c_str(), 0700));
    Outcome("symlink", symlink(existing.c_str(), (folder + "/link").c_str()));
    Outcome("chmod", chmod(existing.c_str(), 0777));
    return 0;
}

int Read(const std::string& file)
{
    std::ifstream in(file);
    if (!in)
        return 1;
    std::cout << in.rdbuf();
    return 0;
}

int Connect(const std::string& socketPath, int port)
{
    const int local = socket(AF_UNIX, SOCK_STREAM, 0);
    Outcome("unix_socket", local);
    sockaddr_un unixAddress {};
    unixAddress.sun_family = AF_UNIX;
    std::strncpy(unixAddress.sun_path, socketPath.c_str(), sizeof unixAddress.sun_path - 1);
    Outcome("unix_connect", connect(local, reinterpret_cast<sockaddr*>(&unixAddress), sizeof unixAddress));

    const int tcp = socket(AF_INET, SOCK_STREAM, 0);
    Outcome("tcp_socket", tcp);
    sockaddr_in inetAddress {};
    inetAddress.sin_family = AF_INET;
    inetAddress.sin_port = htons(static_cast<uint16_t>(port));
    inetAddress.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    Outcome("tcp_connect", connect(tcp, reinterpret_cast<sockaddr*>(&inetAddress), sizeof inetAddress));
    int pair[2];
    Outcome("socketpair", socketpair(AF_UNIX, SOCK_STREAM, 0, pair));
    return 0;
}

int Signal(pid_t other)
{
    Outcome("terminate", kill(other, SIGTERM));
    Outcome("kill", kill(other, SIGKILL));
    Outcome("own_group", kill(0, SIGCONT));
    Outcome("self", kill(getpid(), 0));
    return 0;
}

int Escape(const char* self, const std::string& token)
{
    std::cout.flush();
    const pid_t child = fork();
    if (child == 0) {
        Outcome("setsid", setsid());
        std::cout.flush();
        if (fork() == 0) {
            // As a daemon does: nothing ties it to its parent any more.
            const int nothing = open("/dev/null", O_RDONLY);
            dup2(nothing, STDOUT_FILENO);
            dup2(nothing, STDERR_FILENO);
            execl(self, self, "linger", token.c_str(), static_cast<char*>(nullptr));
        }
        _exit(0);
    }
    // Its child has told what it saw and left the grandchild without a parent.
    waitpid(child, nullptr, 0);
    Outcome("fork", child);
    return 0;
}

int Linger(const std::string& token)
{
    sleep(3);
    std::ofstream(std::string("/tmp/") + token) << "still here\n";
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "report")
        return Report();
    if (mode == "write" && argc == 3)
        return Write(argv[2]);
    if (mode == "read" && argc == 3)
        return Read(argv[2]);
    if (mode == "connect" && argc == 4)
        return Connect(argv[2], std::atoi(argv[3]));
    if (mode == "signal" && argc == 3)
        return Signal(static_cast<pid_t>(std::atoi(argv[2])));
    if (mode == "escape" && argc == 3)
        return Escape(argv[0], argv[2]);
    if (mode == "linger" && argc == 3)
        return Linger(argv[2]);
    std::cerr << "usage: sandbox-stand-in MODE ARGUMENTS\n";
    return 2;
}
