/*
 * Starts a Java program in a child JVM and holds the caller back until it has reported READY on
 * its standard output. The constructor works in a fixed order: find the jars, get the compiled
 * classes, make a work directory, then try ports until one start succeeds. Compiled classes are
 * shared between test processes through the cache directory, while certificate, key and log belong
 * to one object's work directory. The stored process id links start-up, Stop and the destructor:
 * it is positive just while there is a child to end.
 */
#include "support/VertxBridge.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

namespace tuvo::test {
namespace fs = std::filesystem;

namespace {

// The jars the bridge needs; the whole package holds over a hundred, and a
// short class path starts the JVM several times faster.
const char* const kJarPrefixes[] = {"vertx-core-", "vertx-tcp-eventbus-bridge-", "vertx-bridge-common-", "netty-",
                                    "jackson-core-", "jackson-databind-", "jackson-annotations-"};

// A file that cannot be opened gives an empty string, not an error; CompiledPeer relies on this to
// report an unreadable source.
std::string ReadText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Keeps the last n bytes, where a failing program's final messages stand, so that exception texts
// stay short.
std::string Tail(const fs::path& p, std::size_t n = 2000) {
    std::string t = ReadText(p);
    return t.size() > n ? t.substr(t.size() - n) : t;
}

// Mixes the bytes in order, modulo 2^64, into 16 hex digits. Equal text gives an equal name in
// every process, which is what lets them share one classes directory.
std::string Hash(const std::string& text) {
    std::uint64_t h = 1469598103934665603ull;
    for (unsigned char c : text) {
        h ^= c;
        h *= 1099511628211ull;
    }
    // Sixteen digits, padded with zeros, and the terminating null.
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
    return buf;
}

// Picks random names until one is new, and gives up after 100 tries. The caller owns the directory
// and has to remove it.
fs::path MakeTempDir(const fs::path& parent, const std::string& prefix) {
    std::random_device rd;
    for (int i = 0; i < 100; ++i) {
        fs::path p = parent / (prefix + std::to_string(rd()));
        std::error_code ec;
        // The call returns true just when it made the directory, so a name that is already taken
        // leads to another try and two callers never share one.
        if (fs::create_directories(p, ec)) return p;
    }
    throw std::runtime_error("cannot make a temporary directory under " + parent.string());
}

std::string ClassPath(const fs::path& lib) {
    std::vector<std::string> jars;
    std::error_code ec;
    // With the error code a missing directory yields no entries instead of throwing, and the check
    // for the bridge jar below then gives the helpful message.
    for (auto& entry : fs::directory_iterator(lib, ec)) {
        const std::string name = entry.path().filename().string();
        if (entry.path().extension() != ".jar") continue;
        // rfind with position 0 tests whether the name starts with the prefix. No prefix in the
        // list begins another, so a jar is added at most once.
        for (const char* prefix : kJarPrefixes)
            if (name.rfind(prefix, 0) == 0) jars.push_back(entry.path().string());
    }
    const bool hasBridge = std::any_of(jars.begin(), jars.end(), [](const std::string& j) {
        return j.find("vertx-tcp-eventbus-bridge-") != std::string::npos;
    });
    if (!hasBridge)
        throw std::runtime_error("the Vert.x jars are not in " + lib.string() +
                                 "; run scripts/install-deps (scripts/deps/vertx.sh fetches them)");
    // Directory order is unspecified; sorting gives the same class path on each run.
    std::sort(jars.begin(), jars.end());
    std::string cp;
    for (auto& j : jars) cp += (cp.empty() ? "" : ":") + j;
    return cp;
}

// Runs a program to its end with its output in `log`; returns its exit status.
int RunToEnd(const std::vector<std::string>& args, const fs::path& log) {
    // Everything the child needs is made before fork: other threads may hold the allocator's lock.
    std::vector<char*> argv;
    // The pointers borrow from args, which must stay unchanged until exec. The cast is there
    // because execvp takes non-const pointers.
    for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const std::string logPath = log.string();
    pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        int fd = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) {
            ::dup2(fd, 1);
            ::dup2(fd, 2);
        }
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // 127 means that the program could not be executed, for example because it is not on the PATH;
    // -1 means that a signal ended it.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The compiled peer for this source text, compiled on first use.
fs::path CompiledPeer(const fs::path& source, const std::string& classPath, const fs::path& cache) {
    const std::string text = ReadText(source);
    if (text.empty()) throw std::runtime_error("cannot read " + source.string());
    // An edited source hashes to another directory, so it is compiled anew and classes of older
    // text are not picked up.
    const fs::path classes = cache / ("classes-" + Hash(text));
    if (fs::exists(classes / "BridgePeer.class")) return classes;
    // The work directory lies inside the cache so that the later rename stays on one file system
    // and shows other processes the finished directory in a single step.
    const fs::path work = MakeTempDir(cache, ".javac-");
    const fs::path log = work / "javac.log";
    const int rc = RunToEnd({"javac", "-nowarn", "-cp", classPath, "-d", (work / "out").string(), source.string()}, log);
    if (rc != 0) {
        // The log lies in the work directory, so it must be read before that is removed.
        const std::string why = Tail(log);
        fs::remove_all(work);
        throw std::runtime_error("javac failed (" + std::to_string(rc) + "): " + why);
    }
    // Another test process may have won the race; its classes are the same.
    std::error_code ec;
    // The rename fails when the target already holds files. That error is ignored here, because
    // the check for the class file below decides.
    fs::rename(work / "out", classes, ec);
    fs::remove_all(work, ec);
    if (!fs::exists(classes / "BridgePeer.class")) throw std::runtime_error("the compiled peer went missing");
    return classes;
}

// Binds to port 0, which makes the kernel choose a free port, and reads the choice back. The port
// is released again on return, so another process can take it before the JVM does; the
// constructor's retries cover that.
int FreeLoopbackPort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
}

// One request through the plain bridge to a consumer, and its reply. A fresh JVM
// loads and compiles the message path on its first request, which under load
// takes seconds; after this round trip the tests' requests are answered at once.
bool RoundTrip(int port, std::chrono::seconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    if (ok) {
        const std::string json =
            R"({"type":"send","address":"core-event-address","replyAddress":"warm-up","headers":{},"body":{}})";
        // A frame is a four-byte length in network byte order followed by that many bytes of JSON;
        // the length does not count itself.
        std::string frame(4, '\0');
        const uint32_t n = htonl(static_cast<uint32_t>(json.size()));
        std::memcpy(frame.data(), &n, 4);
        frame += json;
        // MSG_NOSIGNAL turns a connection closed by the peer into an error return; a SIGPIPE would
        // end the test process.
        ok = ::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(frame.size());
    }
    // Any bytes back are the reply (or an error frame): the message path has run.
    ok = ok && [&] {
        // Polls in slices of 100 ms so that the deadline is looked at even when nothing arrives. A
        // recv of 0 means the bridge closed the connection and counts as no answer.
        while (std::chrono::steady_clock::now() < until) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) continue;
            char buf[256];
            return ::recv(fd, buf, sizeof buf, 0) > 0;
        }
        return false;
    }();
    ::close(fd);
    return ok;
}

} // namespace

// A variable that is set but empty counts as unset, as with the shell's ":-" form.
fs::path VertxBridge::CacheDir() {
    if (const char* d = std::getenv("TUVO_VERTX_DIR"); d && *d) return d;
    if (const char* x = std::getenv("XDG_CACHE_HOME"); x && *x) return fs::path(x) / "tuvo" / "vertx";
    const char* home = std::getenv("HOME");
    return fs::path(home ? home : "/tmp") / ".cache" / "tuvo" / "vertx";
}

VertxBridge::VertxBridge(const fs::path& peerSource, std::optional<TestIdentity> tls) {
    const fs::path cache = CacheDir();
    const std::string libs = ClassPath(cache / "lib");
    const fs::path classes = CompiledPeer(peerSource, libs, cache);
    workDir_ = MakeTempDir(fs::temp_directory_path(), "tuvo-vertx-");

    std::vector<std::string> extra;
    if (tls) {
        // The unnamed stream is closed at the end of the statement, so the file is complete before
        // the JVM is started.
        std::ofstream(workDir_ / "cert.pem") << tls->certificatePem;
        std::ofstream(workDir_ / "key.pem") << tls->privateKeyPem;
        extra = {(workDir_ / "cert.pem").string(), (workDir_ / "key.pem").string()};
    }

    std::string lastError;
    // A start can fail because its port was taken meanwhile, so each attempt asks for a new one.
    for (int attempt = 0; attempt < 5; ++attempt) {
        const int port = FreeLoopbackPort();
        int out[2];
        if (::pipe(out) != 0) throw std::runtime_error("pipe failed");
        const fs::path log = workDir_ / "bridge.log";
        std::vector<std::string> args = {"java", "-XX:TieredStopAtLevel=1", "-Xss512k", "-Xmx256m",
                                         "-cp", classes.string() + ":" + libs, "BridgePeer", std::to_string(port)};
        args.insert(args.end(), extra.begin(), extra.end());
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        const std::string logPath = log.string();
        // Taken before fork so that the child can compare. If the parent died before prctl took
        // effect, no death signal would come; the changed parent id reveals this and the child
        // exits.
        const pid_t parent = ::getpid();
        pid_t pid = ::fork();
        if (pid < 0) throw std::runtime_error("fork failed");
        if (pid == 0) {
            // The bridge must not outlive a test process that crashes.
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() != parent) ::_exit(1);
            ::dup2(out[1], 1);
            // Standard error goes to the log while standard output stays on the pipe. The log is
            // truncated on each attempt, so its tail describes the latest one.
            int fd = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd >= 0) ::dup2(fd, 2);
            ::close(out[0]);
            ::close(out[1]);
            ::execvp(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        // Stored before the wait so that Stop can end a child that never gets ready. The parent's
        // copy of the write end is closed by now; otherwise the read below would not see end of
        // file when the child exits.
        pid_ = pid;
        std::string output;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        bool ready = false, ended = false;
        while (!ready && !ended && std::chrono::steady_clock::now() < until) {
            pollfd p{out[0], POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) continue;
            char buf[256];
            const ssize_t n = ::read(out[0], buf, sizeof buf);
            if (n <= 0) {
                ended = true;
                break;
            }
            // Text is collected over reads because a marker can arrive in two pieces, such as
            // "REA" and "DY\n".
            output.append(buf, static_cast<std::size_t>(n));
            ready = output.find("READY\n") != std::string::npos;
            ended = output.find("FAILED") != std::string::npos;
        }
        ::close(out[0]);
        if (ready) {
            port_ = port;
            // RoundTrip speaks plain TCP, so a TLS bridge is taken as ready without the warm-up.
            if (!tls && !RoundTrip(port, std::chrono::seconds(60))) {
                const std::string why = Tail(log);
                // The destructor does not run for an object whose constructor throws, so the child
                // and the directory are cleaned up here, after the log has been read.
                Stop();
                std::error_code ec;
                fs::remove_all(workDir_, ec);
                throw std::runtime_error("the Vert.x bridge does not answer: " + why);
            }
            return;
        }
        Stop();
        lastError = output + Tail(log);
    }
    std::error_code ec;
    fs::remove_all(workDir_, ec);
    throw std::runtime_error("the Vert.x bridge did not start: " + lastError);
}

// Asks with SIGTERM, checks every 10 ms for about 3 seconds, then kills. waitpid also reaps the
// child, so no zombie stays. A second call finds -1 and does nothing, which lets the destructor
// call it at any time.
void VertxBridge::Stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    for (int i = 0; i < 300; ++i) {
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
}

// The child is stopped first because its log lies in the directory that is removed next.
VertxBridge::~VertxBridge() {
    Stop();
    std::error_code ec;
    if (!workDir_.empty()) fs::remove_all(workDir_, ec);
}

} // namespace tuvo::test
