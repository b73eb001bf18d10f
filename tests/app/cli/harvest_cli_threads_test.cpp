// tieba-harvest over several threads, with a login, pacing, retries and an
// output file, run as a program against the sample thread server.
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "harvest/forum_client.pb.h"
#include "tests/app/sample_server.h"
#include "tests/web/test_pki.h"
#include "tests/web/test_server.h"

namespace tieba {
namespace {

using testing::ProgramRun;
using testing::RunProgram;
using testing::SampleServer;

std::vector<std::string> Gets(std::initializer_list<std::string> targets) {
  std::vector<std::string> lines;
  for (const std::string& t : targets) lines.push_back("GET " + t);
  return lines;
}

std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

void WriteAll(const std::filesystem::path& path, const std::string& content) {
  std::ofstream(path, std::ios::binary) << content;
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The names of the first pages of the sample thread /p/9009, whose page k
// holds user<k>_0 .. user<k>_29: how many whole pages names holds, or -1
// when it is anything else (a page cut short, other lines).
int WholePagesOf9009(const std::string& names) {
  std::istringstream lines(names);
  int count = 0;
  for (std::string line; std::getline(lines, line); ++count) {
    if (line != "user" + std::to_string(count / 30 + 1) + "_" + std::to_string(count % 30)) {
      return -1;
    }
  }
  return count % 30 == 0 ? count / 30 : -1;
}

// The value of the extended attribute name of path; "(none)" without one.
std::string Attribute(const std::filesystem::path& path, const char* name) {
  char value[256];
  const ssize_t length = getxattr(path.c_str(), name, value, sizeof value);
  return length < 0 ? "(none)" : std::string(value, static_cast<std::size_t>(length));
}

// A POSIX ACL as the kernel keeps it: the owner may read and write, user
// 65534 may read, the owning group and the others nothing (mask: read).
std::string ReadableByNobodyAcl() {
  std::string acl;
  auto add = [&](std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) acl += static_cast<char>((value >> (8 * i)) & 0xFF);
  };
  add(2, 4);  // version
  const std::uint32_t entries[][3] = {{0x01, 6, 0xFFFFFFFF},
                                      {0x02, 4, 65534},
                                      {0x04, 0, 0xFFFFFFFF},
                                      {0x10, 4, 0xFFFFFFFF},
                                      {0x20, 0, 0xFFFFFFFF}};
  for (const auto& [tag, permissions, id] : entries) {
    add(tag, 2);
    add(permissions, 2);
    add(id, 4);
  }
  return acl;
}

// Whether the program pid holds a file open in folder (its output, named
// or not yet): it is past the point where stop signals are caught.
bool HoldsFileIn(pid_t pid, const std::filesystem::path& folder) {
  std::error_code error;
  const std::string proc = "/proc/" + std::to_string(pid) + "/fd";
  for (const auto& entry : std::filesystem::directory_iterator(proc, error)) {
    const std::filesystem::path target = std::filesystem::read_symlink(entry.path(), error);
    if (!error && target.string().starts_with(folder.string() + "/")) return true;
  }
  return false;
}

// Waits until the program pid is held in a write into a full pipe, as the
// kernel tells where it waits (or, where it does not tell, a while).
void WaitUntilHeldInAPipeWrite(pid_t pid) {
  const std::string wchan = "/proc/" + std::to_string(pid) + "/wchan";
  for (int i = 0; i < 1000; ++i) {
    const std::string where = ReadAll(wchan);
    if (where == "pipe_write") return;
    if (where.empty() || where == "0") break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
}

// The files in folder whose names say they are temporary.
std::vector<std::string> Temporaries(const std::filesystem::path& folder) {
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (Contains(entry.path().filename().string(), ".partial-")) {
      found.push_back(entry.path().filename().string());
    }
  }
  return found;
}

// A pipe whose write end a started program can take as a file: the path
// reopens it (/proc/self/fd/N). The ends close with the object.
struct OpenPipe {
  OpenPipe() {
    if (pipe2(fds, O_CLOEXEC) != 0) fds[0] = fds[1] = -1;
  }
  ~OpenPipe() {
    for (int& fd : fds) CloseEnd(fd);
  }
  static void CloseEnd(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
  std::string WritePath() const { return "/proc/self/fd/" + std::to_string(fds[1]); }
  // Reads up to and with the first line break.
  std::string ReadLine() {
    std::string line;
    char c = 0;
    while (read(fds[0], &c, 1) == 1 && (line += c, c != '\n')) {
    }
    return line;
  }
  int fds[2];
};

class HarvestThreadsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.Ok());
    folder_ = std::filesystem::temp_directory_path() /
              ("tieba-harvest-threads-" + std::to_string(getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  // "{server}" in an argument stands for 127.0.0.1:PORT, "{dir}" for a
  // folder of the test's own.
  std::vector<std::string> Expand(std::vector<std::string> args) {
    for (std::string& a : args) {
      for (const auto& [key, value] :
           {std::pair<std::string, std::string>{"{server}", server_.HostPort()},
            {"{dir}", folder_.string()}}) {
        for (std::size_t at; (at = a.find(key)) != std::string::npos;) {
          a.replace(at, key.size(), value);
        }
      }
    }
    return args;
  }
  ProgramRun Harvest(std::vector<std::string> args, const std::string& stdinPath = {}) {
    ProgramRun run = RunProgram(TIEBA_HARVEST_CLI, Expand(std::move(args)), 60000, {}, stdinPath);
    EXPECT_TRUE(run.started);
    EXPECT_FALSE(run.timedOut);
    return run;
  }
  std::string Url(const std::string& path) { return server_.Url(path); }

  SampleServer server_;
  std::filesystem::path folder_;
};

TEST_F(HarvestThreadsTest, SeveralThreadsOneAfterTheOtherInEveryFormat) {
  const std::string t1001 = Url("/p/1001"), t2002 = Url("/p/2002");
  struct Case {
    const char* what;
    std::vector<std::string> args;
    int exitCode;
    std::string out;
    std::vector<std::string> requests;
  } cases[] = {
      {"names only, threads in the order given",
       {"--pages", "2", "http://{server}/p/2002", "http://{server}/p/1001"},
       0,
       "\u5f20\u4e09\n\u674e\u56db\n\u738b\u4e94\nlisi_2008\n"
       "abc\nTom\n\u6797\u6d77\u96ea\u539f\nd\n\u5c0f\u660e\nabc\nJerry\n",
       Gets({"/p/2002?pn=1", "/p/2002?pn=2", "/p/1001?pn=1", "/p/1001?pn=2"})},
      {"tsv: the thread without its page part, the page, the name, the source",
       {"--format", "tsv", "--at", "http://{server}/p/1001?pn=7", "http://{server}/p/2002"},
       0,
       "thread\tpage\tname\tsource\tuid\tportrait\tforum\n" + t1001 + "\t1\t@abc\tpage\t\t\t\n" +
           t1001 + "\t1\t@Tom\tpage\t\t\t\n" + t1001 +
           "\t1\t@\u6797\u6d77\u96ea\u539f\tpage\t\t\t\n" + t1001 + "\t1\t@d\tpage\t\t\t\n" +
           t2002 + "\t1\t@\u5f20\u4e09\tpage\t\t\t\n" + t2002 + "\t1\t@\u674e\u56db\tpage\t\t\t\n",
       Gets({"/p/1001?pn=1", "/p/2002?pn=1"})},
      {"tsv with no names still has its header",
       {"--format=tsv", "--pages", "0", "http://{server}/p/1001"},
       0,
       "thread\tpage\tname\tsource\tuid\tportrait\tforum\n",
       {}},
      {"a bad address is reported and skipped; a failed page makes 1, the bad address 2",
       {"--format", "tsv", "--pages", "3", "http://{server}/p/3003", "ftp://{server}/p/1",
        "http://{server}/p/2002"},
       2,
       "thread\tpage\tname\tsource\tuid\tportrait\tforum\n" + Url("/p/3003") +
           "\t1\talpha\tpage\t\t\t\n" + Url("/p/3003") + "\t3\tgamma\tpage\t\t\t\n" + t2002 +
           "\t1\t\u5f20\u4e09\tpage\t\t\t\n" + t2002 + "\t1\t\u674e\u56db\tpage\t\t\t\n" + t2002 +
           "\t2\t\u738b\u4e94\tpage\t\t\t\n" + t2002 + "\t2\tlisi_2008\tpage\t\t\t\n",
       // The dropped page 2 is asked once more: it went out on a kept
       // connection, and a kept connection may have been closed under it.
       Gets({"/p/3003?pn=1", "/p/3003?pn=2", "/p/3003?pn=2", "/p/3003?pn=3", "/p/2002?pn=1",
             "/p/2002?pn=2", "/p/2002?pn=3"})},
      {"a verification page makes 1",
       {"http://{server}/p/1001", "http://{server}/p/5005"},
       1,
       "abc\nTom\n\u6797\u6d77\u96ea\u539f\nd\n",
       Gets({"/p/1001?pn=1", "/p/5005?pn=1"})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ProgramRun run = Harvest(c.args);
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(server_.TakeRequests(), c.requests);
  }

  // jsonl: one object a line with the same three fields.
  const ProgramRun run = Harvest(
      {"--format", "jsonl", "--pages", "2", "http://{server}/p/2002", "http://{server}/p/1001"});
  EXPECT_EQ(run.exitCode, 0);
  std::vector<nlohmann::json> lines;
  std::istringstream out(run.out);
  for (std::string line; std::getline(out, line);) lines.push_back(nlohmann::json::parse(line));
  ASSERT_EQ(lines.size(), 11u);
  EXPECT_EQ(lines[0], (nlohmann::json{{"thread", t2002},
                                      {"page", 1},
                                      {"name", "\u5f20\u4e09"},
                                      {"source", "page"},
                                      {"uid", nullptr},
                                      {"portrait", ""},
                                      {"forum", ""}}));
  EXPECT_EQ(lines[3], (nlohmann::json{{"thread", t2002},
                                      {"page", 2},
                                      {"name", "lisi_2008"},
                                      {"source", "page"},
                                      {"uid", nullptr},
                                      {"portrait", ""},
                                      {"forum", ""}}));
  EXPECT_EQ(lines[10], (nlohmann::json{{"thread", t1001},
                                       {"page", 2},
                                       {"name", "Jerry"},
                                       {"source", "page"},
                                       {"uid", nullptr},
                                       {"portrait", ""},
                                       {"forum", ""}}));
}

TEST_F(HarvestThreadsTest, AddressesFromAFileAndFromStandardInput) {
  WriteAll(folder_ / "threads.txt",
           "# threads to count this week\n"
           "http://{server}/p/2002\r\n"
           "\n"
           "   # not this one: http://{server}/p/3003\n"
           "  http://{server}/p/1001?pn=2  \n");
  // The file's "{server}" is the real one.
  std::string list = ReadAll(folder_ / "threads.txt");
  for (std::size_t at; (at = list.find("{server}")) != std::string::npos;) {
    list.replace(at, 8, server_.HostPort());
  }
  WriteAll(folder_ / "threads.txt", list);
  const std::string names2002 = "\u5f20\u4e09\n\u674e\u56db\n";
  const std::string names1001 = "abc\nTom\n\u6797\u6d77\u96ea\u539f\nd\n";

  // Addresses on the command line and in the list run in the order given.
  ProgramRun run = Harvest({"http://{server}/p/1001", "--from", "{dir}/threads.txt"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, names1001 + names2002 + names1001);
  EXPECT_EQ(server_.TakeRequests(), Gets({"/p/1001?pn=1", "/p/2002?pn=1", "/p/1001?pn=1"}));

  // "-" reads the list from standard input.
  run = Harvest({"--from=-"}, (folder_ / "threads.txt").string());
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, names2002 + names1001);

  // A list with no address in it is no run.
  WriteAll(folder_ / "empty.txt", "# nothing yet\n\n");
  run = Harvest({"--from", "{dir}/empty.txt"});
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(server_.TakeRequests(), Gets({"/p/2002?pn=1", "/p/1001?pn=1"}));
}

TEST_F(HarvestThreadsTest, ACookieFileLogsInOnlyWhereItsCookiesMatch) {
  const std::string loggedOut = "kappa\nlambda\nxi\nomicron\n";
  const std::string loggedIn = "kappa\nlambda\nmu\nnu\nxi\nomicron\npi\nrho\n";
  const std::string header = "# Netscape HTTP Cookie File\n";
  struct Case {
    const char* what;
    std::string file;
    std::string out;
  } cases[] = {
      {"#HttpOnly_, the host, a path above the thread",
       header + "#HttpOnly_127.0.0.1\tFALSE\t/p\tFALSE\t0\tlogin\tsample-user\n", loggedIn},
      {"among other cookies, with an expiry in the future",
       header + "127.0.0.1\tFALSE\t/\tFALSE\t4102444800\ttheme\tdark\n"
                "127.0.0.1\tFALSE\t/\tFALSE\t4102444800\tlogin\tsample-user\n",
       loggedIn},
      {"expired", header + "127.0.0.1\tFALSE\t/\tFALSE\t1000000000\tlogin\tsample-user\n",
       loggedOut},
      {"another host", header + "127.0.0.2\tFALSE\t/\tFALSE\t0\tlogin\tsample-user\n", loggedOut},
      {"a host name is not the address",
       header + "localhost\tTRUE\t/\tFALSE\t0\tlogin\tsample-user\n", loggedOut},
      {"another path", header + "127.0.0.1\tFALSE\t/f\tFALSE\t0\tlogin\tsample-user\n", loggedOut},
      {"secure cookies stay off plain http",
       header + "127.0.0.1\tFALSE\t/\tTRUE\t0\tlogin\tsample-user\n", loggedOut},
  };
  const std::filesystem::path file = folder_ / "cookies.txt";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteAll(file, c.file);
    chmod(file.c_str(), 0400);
    const ProgramRun run = Harvest({"--cookies", file.string(), "--pages", "2", Url("/p/8008")});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(ReadAll(file), c.file) << "the cookie file is never written";
    std::filesystem::remove(file);
  }

  // A line that is no cookie is named by its number; the others still count.
  WriteAll(file, header + "127.0.0.1 FALSE / FALSE 0 login sample-user\n" +
                     "127.0.0.1\tFALSE\t/\tFALSE\t0\tlogin\tsample-user\n");
  const ProgramRun run = Harvest({"--cookies", file.string(), "--pages", "2", Url("/p/8008")});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, loggedIn);
  EXPECT_TRUE(run.err.starts_with("tieba-harvest: " + file.string() + ": line 2: ")) << run.err;
}

TEST_F(HarvestThreadsTest, CookiesNeverGoToAnotherHost) {
  // The thread's server sends the first page on to another host (a name of
  // this machine that is no address).
  const std::string page = "<img username=\"a\" class>";
  test::TestServer other(test::Route({{"/t?pn=1", test::Response("200 OK", {}, page)}}));
  const std::string otherUrl = "http://localhost:" + std::to_string(other.port()) + "/t?pn=1";
  test::TestServer thread(
      test::Route({{"/t?pn=1", test::Response("302 Found", {"Location: " + otherUrl}, "")},
                   {"/t?pn=2", test::Response("200 OK", {}, page)}}));
  const std::filesystem::path file = folder_ / "cookies.txt";
  WriteAll(file, "127.0.0.1\tTRUE\t/\tFALSE\t0\tlogin\tsecret\n");
  const ProgramRun run =
      RunProgram(TIEBA_HARVEST_CLI, {"--cookies", file.string(), "--pages", "2", thread.Url("/t")});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  const std::vector<std::string> asked = thread.Requests();
  ASSERT_EQ(asked.size(), 2u);
  for (const std::string& request : asked) {
    EXPECT_EQ(test::HeaderValue(request, "Cookie"), "login=secret");
  }
  ASSERT_EQ(other.Requests().size(), 1u);
  EXPECT_EQ(test::HeaderValue(other.Requests()[0], "Cookie"), std::nullopt);
}

TEST(HarvestThreadsPoolTest, ThreadsOnOneHostShareOneKeptConnection) {
  // Answers every request on a connection, keeping it open, as the forum does.
  test::TestServer server([](test::ServerConnection& c) {
    for (std::string request; !(request = c.ReadRequest()).empty();) {
      const std::string name = test::RequestTarget(request).substr(1, 1);
      if (!c.Send(test::Response("200 OK", {}, "<img username=\"" + name + "\" class>"))) return;
    }
  });
  const ProgramRun run = RunProgram(
      TIEBA_HARVEST_CLI, {"--pages", "2", server.Url("/a"), server.Url("/b"), server.Url("/c")});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, "a\na\nb\nb\nc\nc\n");
  EXPECT_EQ(server.Requests().size(), 6u);
  EXPECT_EQ(server.Connections(), 1);
}

// Every hop of a redirect gets the cookies of its own address from the file,
// never those of the hop before.
TEST_F(HarvestThreadsTest, EachHopOfARedirectGetsTheCookiesOfItsOwnAddress) {
  ASSERT_TRUE(test::TestCertificates().ok);
  // The program run trusts the test CA; no test here needs any other.
  setenv("SSL_CERT_FILE", test::TestCertificates().caFile.c_str(), 1);
  const std::string page = "<img username=\"a\" class>";
  test::TestServer secure(test::Route({{"/t?pn=1", test::Response("200 OK", {}, page)}}),
                          test::TestServer::Tls{test::TestCertificates().serverCert,
                                                test::TestCertificates().serverKey});
  test::TestServer plain(test::Route(
      {{"/up?pn=1", test::Response("302 Found", {"Location: " + secure.Url("/t?pn=1")}, "")},
       {"/old/t?pn=1", test::Response("301 Moved", {"Location: /new/t?pn=1"}, "")},
       {"/new/t?pn=1", test::Response("200 OK", {}, page)}}));
  const std::string file = (folder_ / "cookies.txt").string();
  WriteAll(file,
           "127.0.0.1\tFALSE\t/\tTRUE\t0\tlogin\tsecret\n"
           "127.0.0.1\tFALSE\t/\tFALSE\t0\ttheme\tdark\n"
           "127.0.0.1\tFALSE\t/old\tFALSE\t0\told\t1\n"
           "127.0.0.1\tFALSE\t/new\tFALSE\t0\tnew\t2\n");
  struct Case {
    const char* what;
    std::string path;
    // The Cookie line of each request, the plain server's first.
    std::vector<std::string> plainLines, secureLines;
  } cases[] = {
      {"http to https", "/up", {"theme=dark"}, {"login=secret; theme=dark"}},
      {"to another path", "/old/t", {"old=1; theme=dark", "new=2; theme=dark"}, {}},
  };
  std::size_t plainSeen = 0, secureSeen = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ProgramRun run = RunProgram(TIEBA_HARVEST_CLI, {"--cookies", file, plain.Url(c.path)});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "a\n");
    for (const auto& [server, seen, expected] :
         {std::tuple{&plain, &plainSeen, &c.plainLines},
          std::tuple{&secure, &secureSeen, &c.secureLines}}) {
      const std::vector<std::string> requests = server->Requests();
      ASSERT_EQ(requests.size(), *seen + expected->size());
      for (std::size_t i = 0; i < expected->size(); ++i) {
        EXPECT_EQ(test::HeaderValue(requests[*seen + i], "Cookie"), (*expected)[i]);
      }
      *seen = requests.size();
    }
  }
}

// A cookie file without one cookie line is no login: refused before any
// request, its bad lines named a few, however many there are.
TEST_F(HarvestThreadsTest, ACookieFileWithoutACookieIsRefusedBeforeAnyRequest) {
  std::string flood;
  for (int i = 0; i < 8 * 1024 * 1024; ++i) flood += "x\n";  // 16 MiB
  const std::filesystem::path file = folder_ / "cookies.txt";
  struct Case {
    const char* what;
    std::string file;
    long errLines;
    std::string said;
  } cases[] = {
      {"16 MiB of bad lines", flood, 12,
       ": line 10: expected 7 fields separated by tabs, found 1 (line skipped)\n"
       "tieba-harvest: " +
           file.string() + ": ... and 8388598 more lines skipped\n"},
      {"only the header", "# Netscape HTTP Cookie File\n", 1, ""},
      {"spaces for tabs", "127.0.0.1 FALSE / FALSE 0 login sample-user\n", 2, ": line 1: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteAll(file, c.file);
    const ProgramRun run = Harvest({"--quiet", "--cookies", file.string(), Url("/p/8008")});
    EXPECT_EQ(run.exitCode, 2);
    const std::string head = run.err.substr(0, 4096);
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), c.errLines) << head;
    EXPECT_TRUE(Contains(run.err, c.said)) << head;
    EXPECT_TRUE(Contains(run.err, file.string() + " holds no cookie")) << head;
    EXPECT_EQ(server_.TakeRequests(), std::vector<std::string>{});
  }
  rusage children{};
  ASSERT_EQ(getrusage(RUSAGE_CHILDREN, &children), 0);
  // ru_maxrss is in kilobytes: the largest child, this test's or an earlier
  // one's, stayed far below 200 MB.
  EXPECT_LT(children.ru_maxrss, 200 * 1024);
}

TEST_F(HarvestThreadsTest, EachPageSaysWhatItWasAndAVerificationPageIsNoSuccess) {
  test::RefusingPort refusing;
  const std::string nowhere = "http://127.0.0.1:" + std::to_string(refusing.port()) + "/p/1";
  ProgramRun run =
      Harvest({"http://{server}/p/1001", "http://{server}/p/8800", "http://{server}/p/5005",
               "http://{server}/p/6006", "http://{server}/p/7007", nowhere});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out, "abc\nTom\n\u6797\u6d77\u96ea\u539f\nd\n");
  std::istringstream err(run.err);
  std::vector<std::string> lines;
  for (std::string line; std::getline(err, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 7u) << run.err;
  EXPECT_EQ(lines[0], "page 1 of 1: 4 names (page): " + Url("/p/1001?pn=1"));
  EXPECT_EQ(lines[1], "page 1 of 1: no poster tags on the page: " + Url("/p/8800?pn=1"));
  EXPECT_EQ(lines[2],
            "page 1 of 1: verification page (title \"\u767e\u5ea6\u5b89\u5168\u9a8c\u8bc1\"): " +
                Url("/p/5005?pn=1"));
  EXPECT_EQ(lines[3], "page 1 of 1: verification page (redirected to " +
                          Url("/captcha/verify?from=/p/6006?pn=1") + "): " + Url("/p/6006?pn=1"));
  EXPECT_EQ(lines[4], "page 1 of 1: verification page (HTTP 403): " + Url("/p/7007?pn=1"));
  EXPECT_TRUE(lines[5].starts_with("page 1 of 1: failed (7")) << lines[5];
  EXPECT_TRUE(lines[5].ends_with("): " + nowhere + "?pn=1")) << lines[5];
  EXPECT_TRUE(
      lines[6].starts_with("tieba-harvest: the forum answered 3 pages with its "
                           "verification page"))
      << lines[6];
  for (const char* advice : {"wait", "--delay", "--cookies"}) {
    EXPECT_TRUE(Contains(lines[6], advice)) << advice;
  }

  // A page without poster tags lists nothing and is no success either; the
  // verification word stays even with --quiet.
  run = Harvest({"http://{server}/p/8800"});
  EXPECT_EQ(run.exitCode, 1);
  run = Harvest({"--quiet", "http://{server}/p/7007"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_TRUE(run.err.starts_with("tieba-harvest: the forum answered 1 page ")) << run.err;
}

TEST_F(HarvestThreadsTest, RetriesAskAgainAfterAGrowingWaitAndDelaysPaceTheRequests) {
  using Clock = std::chrono::steady_clock;
  // Every other answer is the verification page: one more try gets the page.
  ProgramRun run =
      Harvest({"--retry", "1", "--delay", "0.01", "--pages", "2", "http://{server}/p/5050"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, "sigma1\nsigma2\n");
  EXPECT_EQ(server_.TakeRequests(),
            Gets({"/p/5050?pn=1", "/p/5050?pn=1", "/p/5050?pn=2", "/p/5050?pn=2"}));
  EXPECT_TRUE(Contains(run.err, "verification page (title")) << run.err;
  EXPECT_TRUE(Contains(run.err, "(asking again)")) << run.err;

  // A 403 every time: 1 + 2 tries, waiting at least 20 ms, then 40 ms.
  Clock::time_point start = Clock::now();
  run = Harvest({"--retry=2", "--delay=0.02", "http://{server}/p/7007"});
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(60));
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(server_.TakeRequests(), Gets({"/p/7007?pn=1", "/p/7007?pn=1", "/p/7007?pn=1"}));

  // A page that fails is asked for again too; pages that came are not. The
  // first try of the dropped page went out on the kept connection of page 1,
  // which is what a connection the server closed looks like, so the client
  // asks once more over a new one before the page counts as failed.
  run = Harvest({"--retry", "1", "--delay", "0.01", "--pages", "3", "http://{server}/p/3003"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out, "alpha\ngamma\n");
  EXPECT_EQ(server_.TakeRequests(),
            Gets({"/p/3003?pn=1", "/p/3003?pn=2", "/p/3003?pn=2", "/p/3003?pn=2", "/p/3003?pn=3"}));

  // The delay comes between requests, across threads too: 3 requests, 2 waits.
  start = Clock::now();
  run = Harvest(
      {"--delay", ".05", "--pages", "2", "http://{server}/p/2002", "http://{server}/p/8800"});
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(100));
  EXPECT_EQ(server_.TakeRequests(),
            Gets({"/p/2002?pn=1", "/p/2002?pn=2", "/p/8800?pn=1", "/p/8800?pn=2"}));
}

TEST(HarvestRepliesTest, AFloorOfTwentyFullPagesOfRepliesIsWrittenAsItIsRead) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer's own memory hides the program's";
#endif
  // One floor with 20 pages of replies, each page 10,000 names of a kilobyte
  // (10 MB an answer, 200 MB of names in all), every name another.
  constexpr int kPages = 20, kPerPage = 10000;
  tieba::client::PbPageResIdl posts;
  tieba::client::User* user = posts.mutable_data()->add_user_list();
  user->set_id(1);
  user->set_name("floor");
  tieba::client::Post* post = posts.mutable_data()->add_post_list();
  post->set_id(9);
  post->set_author_id(1);
  post->set_sub_post_number(kPages * kPerPage);
  auto floorPage = [&](int pn) {
    tieba::client::PbFloorResIdl floor;
    floor.mutable_data()->mutable_page()->set_total_page(kPages);
    const std::string padding(1000, 'x');
    for (int i = 0; i < kPerPage; ++i) {
      tieba::client::User* author = floor.mutable_data()->add_subpost_list()->mutable_author();
      author->set_id(100 + pn * kPerPage + i);
      author->set_name("p" + std::to_string(pn) + "_" + std::to_string(i) + padding);
    }
    return floor.SerializeAsString();
  };
  test::TestServer server([&](test::ServerConnection& c) {
    for (std::string request; !(request = c.ReadRequest()).empty();) {
      std::string answer = posts.SerializeAsString();
      if (Contains(request, "/c/f/pb/floor")) {
        // The page asked for, read back from the request's message.
        tieba::client::PbFloorReqIdl asked;
        const std::size_t body = request.find("filename=\"file\"\r\n\r\n");
        const std::size_t end = request.rfind("\r\n--");
        if (body == std::string::npos || end == std::string::npos) return;
        const std::size_t from = body + 19;
        asked.ParseFromString(request.substr(from, end - from));
        answer = floorPage(asked.data().pn());
      }
      if (!c.Send(test::Response("200 OK", {}, answer))) return;
    }
  });
  setenv("TIEBA_CLIENT_API", server.Url("").c_str(), 1);
  const ProgramRun run = RunProgram(
      TIEBA_HARVEST_CLI,
      {"--source", "client", "--replies", "--quiet", "--output", "/dev/null", server.Url("/p/77")},
      120000);
  unsetenv("TIEBA_CLIENT_API");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  // The program's largest resident size: a few answers, not 200 MB of names.
  rusage children{};
  ASSERT_EQ(getrusage(RUSAGE_CHILDREN, &children), 0);
  EXPECT_LT(children.ru_maxrss, 160 * 1024) << children.ru_maxrss << " KiB";
}

TEST_F(HarvestThreadsTest, AnOutputFileIsReplacedOnlyByAWholeRun) {
  const std::filesystem::path names = folder_ / "names.tsv";
  ProgramRun run =
      Harvest({"--output", names.string(), "--format", "tsv", "http://{server}/p/2002"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(ReadAll(names), "thread\tpage\tname\tsource\tuid\tportrait\tforum\n" + Url("/p/2002") +
                                "\t1\t\u5f20\u4e09\tpage\t\t\t\n" + Url("/p/2002") +
                                "\t1\t\u674e\u56db\tpage\t\t\t\n");

  // A folder that cannot take the file: status 3 before any request.
  run = Harvest({"--output", (folder_ / "missing" / "names").string(), "http://{server}/p/2002"});
  EXPECT_EQ(run.exitCode, 3);
  EXPECT_EQ(server_.TakeRequests(), Gets({"/p/2002?pn=1"}));

  // Killed outright in the middle of a run, the old file stays as it was.
  WriteAll(names, "good old names\n");
  const std::filesystem::path err = folder_ / "err.txt";
  pid_t pid = testing::StartProgram(
      TIEBA_HARVEST_CLI,
      {"--output", names.string(), "--pages", "200", "--delay", "0.05", Url("/p/9009")},
      (folder_ / "out.txt").string(), err.string());
  ASSERT_GT(pid, 0);
  auto waitForPage = [&](const std::string& line) {
    for (int i = 0; i < 1000 && !Contains(ReadAll(err), line); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return Contains(ReadAll(err), line);
  };
  ASSERT_TRUE(waitForPage("page 2 of 200")) << ReadAll(err);
  EXPECT_EQ(ReadAll(names), "good old names\n");
  kill(pid, SIGKILL);
  EXPECT_EQ(testing::WaitForProgram(pid, 10000), -1);
  EXPECT_EQ(ReadAll(names), "good old names\n");
  // The file being written had no name yet: nothing of it is left.
  EXPECT_EQ(Temporaries(folder_), std::vector<std::string>{});
}

TEST_F(HarvestThreadsTest, EveryKindOfOutputTargetIsWrittenWithoutBeingDestroyed) {
  const std::string names = "abc\nTom\n\u6797\u6d77\u96ea\u539f\nd\n";
  const std::filesystem::path file = folder_ / "names.txt", link = folder_ / "link";
  const std::filesystem::path fifo = folder_ / "fifo";
  // A folder nothing can be created in; root may write in any folder of its
  // own, but not in /sys.
  std::filesystem::create_directories(folder_ / "locked");
  chmod((folder_ / "locked").c_str(), 0555);
  const std::string unwritableFolder =
      geteuid() == 0 ? "/sys/" : (folder_ / "locked").string() + "/";
  const std::string unwritable = unwritableFolder + "names.txt";
  std::string fromFifo;
  std::thread reader;
  auto mode = [](const std::filesystem::path& path) {
    struct stat seen {};
    return lstat(path.c_str(), &seen) == 0 ? seen.st_mode & 07777 : 0;
  };
  struct Case {
    const char* what;
    std::function<void()> before;  // readies the target
    std::string output;            // the --output argument
    int exitCode;
    std::function<void(const ProgramRun&)> after;  // checks what became of it
  } cases[] = {
      {"a file is replaced and keeps its mode and owner",
       [&] {
         WriteAll(file, "good old names\n");
         chmod(file.c_str(), 0600);
         // Only root may give a file away; others keep files of their own.
         if (geteuid() == 0) {
           ASSERT_EQ(chown(file.c_str(), 65534, 65534), 0);
         }
       },
       file.string(), 0,
       [&](const ProgramRun&) {
         EXPECT_EQ(ReadAll(file), names);
         EXPECT_EQ(mode(file), 0600u);
         struct stat seen {};
         ASSERT_EQ(stat(file.c_str(), &seen), 0);
         EXPECT_EQ(seen.st_uid, geteuid() == 0 ? 65534u : geteuid());
       }},
      {"a link is followed: the file it leads to is replaced, the link stays",
       [&] {
         WriteAll(file, "good old names\n");
         std::filesystem::create_symlink("names.txt", link);
       },
       link.string(), 0,
       [&](const ProgramRun&) {
         std::error_code notALink;
         EXPECT_EQ(std::filesystem::read_symlink(link, notALink), "names.txt");
         EXPECT_EQ(ReadAll(file), names);
         std::filesystem::remove(link);
       }},
      {"a link to nothing gets the file it names",
       [&] { std::filesystem::create_symlink("new.txt", link); }, link.string(), 0,
       [&](const ProgramRun&) {
         std::error_code notALink;
         EXPECT_EQ(std::filesystem::read_symlink(link, notALink), "new.txt");
         EXPECT_EQ(ReadAll(folder_ / "new.txt"), names);
         std::filesystem::remove(link);
       }},
      {"a FIFO's reader gets the names",
       [&] {
         ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
         reader = std::thread([&] { fromFifo = ReadAll(fifo); });
       },
       fifo.string(), 0,
       [&](const ProgramRun&) {
         // Lets the reader go should the program never have opened the FIFO.
         const int writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
         if (writer >= 0) close(writer);
         reader.join();
         EXPECT_EQ(fromFifo, names);
         EXPECT_TRUE(std::filesystem::is_fifo(fifo));
       }},
      {"a device is written in place", [] {}, "/dev/null", 0,
       [](const ProgramRun&) { EXPECT_TRUE(std::filesystem::is_character_file("/dev/null")); }},
      {"a name of 250 bytes, where the temporary name must be shorter", [] {},
       (folder_ / std::string(250, 'n')).string(), 0,
       [&](const ProgramRun&) { EXPECT_EQ(ReadAll(folder_ / std::string(250, 'n')), names); }},
      {"- is standard output", [] {}, "-", 0,
       [&](const ProgramRun& run) {
         EXPECT_EQ(run.out, names);
         EXPECT_FALSE(std::filesystem::exists("-"));
       }},
      {"a folder is refused before the first request",
       [&] { std::filesystem::create_directories(folder_ / "sub"); }, (folder_ / "sub").string(), 3,
       [&](const ProgramRun& run) {
         EXPECT_EQ(run.err, "tieba-harvest: cannot write " + (folder_ / "sub").string() +
                                ": it is a folder\n");
         EXPECT_TRUE(std::filesystem::is_directory(folder_ / "sub"));
       }},
      {"so is a folder that cannot be written, named", [] {}, unwritable, 3,
       [&](const ProgramRun& run) {
         EXPECT_EQ(run.err, "tieba-harvest: cannot write " + unwritable + ": the folder " +
                                unwritableFolder + " cannot be written: Permission denied\n");
       }},
      {"a link into such a folder names the folder, not the link's",
       [&] { std::filesystem::create_symlink(unwritable, link); }, link.string(), 3,
       [&](const ProgramRun& run) {
         EXPECT_EQ(run.err, "tieba-harvest: cannot write " + link.string() + ": the folder " +
                                unwritableFolder + " cannot be written: Permission denied\n");
         std::filesystem::remove(link);
       }},
      {"a file's ACL and extended attributes are kept, its readers never widened",
       [&] {
         WriteAll(file, "good old names\n");
         chmod(file.c_str(), 0600);
         const std::string acl = ReadableByNobodyAcl();
         ASSERT_EQ(setxattr(file.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0), 0);
         ASSERT_EQ(setxattr(file.c_str(), "user.origin", "kept", 4, 0), 0);
         ASSERT_EQ(mode(file), 0640u);  // the group bits show the ACL's mask
       },
       file.string(), 0,
       [&](const ProgramRun&) {
         EXPECT_EQ(ReadAll(file), names);
         EXPECT_EQ(Attribute(file, "system.posix_acl_access"), ReadableByNobodyAcl());
         EXPECT_EQ(Attribute(file, "user.origin"), "kept");
         EXPECT_EQ(mode(file), 0640u);
       }},
      {"a file without an ACL gets none from its folder's default ACL",
       [&] {
         std::filesystem::create_directories(folder_ / "shared");
         const std::string acl = ReadableByNobodyAcl();
         ASSERT_EQ(setxattr((folder_ / "shared").c_str(), "system.posix_acl_default", acl.data(),
                            acl.size(), 0),
                   0);
         WriteAll(folder_ / "shared" / "names.txt", "good old names\n");
         removexattr((folder_ / "shared" / "names.txt").c_str(), "system.posix_acl_access");
         chmod((folder_ / "shared" / "names.txt").c_str(), 0600);
       },
       (folder_ / "shared" / "names.txt").string(), 0,
       [&](const ProgramRun&) {
         const std::filesystem::path shared = folder_ / "shared" / "names.txt";
         EXPECT_EQ(ReadAll(shared), names);
         EXPECT_EQ(Attribute(shared, "system.posix_acl_access"), "(none)");
         EXPECT_EQ(mode(shared), 0600u);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.before();
    const ProgramRun run = Harvest({"--quiet", "--output", c.output, "http://{server}/p/1001"});
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    if (c.output != "-") {
      EXPECT_EQ(run.out, "");
    }
    c.after(run);
    EXPECT_EQ(server_.TakeRequests(), c.exitCode == 0 ? Gets({"/p/1001?pn=1"}) : Gets({}));
    EXPECT_EQ(Temporaries(folder_), std::vector<std::string>{});
  }
}

TEST_F(HarvestThreadsTest, AnotherUsersFileInAStickyFolderIsRefusedBeforeTheFirstRequest) {
  // Anyone may write the file, but only its owner may replace it there.
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run as another user";
  const std::filesystem::path sticky = folder_ / "sticky", file = sticky / "names.txt";
  std::filesystem::create_directories(sticky);
  chmod(sticky.c_str(), 01777);
  chmod(folder_.c_str(), 0755);
  WriteAll(file, "their names\n");
  ASSERT_EQ(chown(file.c_str(), 65533, 65533), 0);
  chmod(file.c_str(), 0666);
  // A copy of the program that user 65534 may run wherever the build is.
  const std::filesystem::path program = folder_ / "tieba-harvest";
  std::filesystem::copy_file(TIEBA_HARVEST_CLI, program);
  chmod(program.c_str(), 0755);
  const ProgramRun run = RunProgram(
      "/usr/bin/setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups", program.string(),
                           "--quiet", "--output", file.string(), Url("/p/1001")});
  EXPECT_EQ(run.exitCode, 3) << run.err;
  EXPECT_EQ(run.err, "tieba-harvest: cannot write " + file.string() +
                         ": it is another user's file in the sticky folder " + sticky.string() +
                         "/, where only its owner may replace it\n");
  EXPECT_EQ(server_.TakeRequests(), Gets({}));
  EXPECT_EQ(ReadAll(file), "their names\n");
  EXPECT_EQ(Temporaries(sticky), std::vector<std::string>{});
}

TEST_F(HarvestThreadsTest, SignalsAndAClosedProgressPipeStopTheRunAsCtrlCDoes) {
  const std::filesystem::path names = folder_ / "names.txt";
  const std::filesystem::path err = folder_ / "err.txt";
  struct Case {
    const char* what;
    int signal;  // 0: standard error is a pipe closed after the first line
    int exitCode;
    const char* lastLine;
  } cases[] = {
      {"SIGTERM", SIGTERM, 143, "tieba-harvest: stopped by a request to end after "},
      {"SIGHUP", SIGHUP, 129, "tieba-harvest: stopped by a hang-up after "},
      {"progress into a closed pipe", 0, 141, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteAll(names, "good old names\n");
    const std::vector<std::string> args = {"--output", names.string(), "--pages",     "200",
                                           "--delay",  "0.05",         Url("/p/9009")};
    pid_t pid = -1;
    if (c.signal != 0) {
      pid = testing::StartProgram(TIEBA_HARVEST_CLI, args, (folder_ / "out.txt").string(),
                                  err.string());
      ASSERT_GT(pid, 0);
      for (int i = 0; i < 1000 && !Contains(ReadAll(err), "page 2 of 200"); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      ASSERT_TRUE(Contains(ReadAll(err), "page 2 of 200")) << ReadAll(err);
      kill(pid, c.signal);
    } else {
      OpenPipe progress;
      pid = testing::StartProgram(TIEBA_HARVEST_CLI, args, (folder_ / "out.txt").string(),
                                  progress.WritePath());
      ASSERT_GT(pid, 0);
      OpenPipe::CloseEnd(progress.fds[1]);
      EXPECT_TRUE(progress.ReadLine().starts_with("page 1 of 200: 30 names"));
    }  // the pipe's reading end closes
    EXPECT_EQ(testing::WaitForProgram(pid, 30000), c.exitCode);
    const int pages = WholePagesOf9009(ReadAll(names));
    EXPECT_GE(pages, c.signal != 0 ? 2 : 1);
    EXPECT_LT(pages, 200);
    if (c.lastLine != nullptr) {
      const std::string last =
          c.lastLine + std::to_string(pages) + " pages; the names harvested so far are written\n";
      EXPECT_TRUE(ReadAll(err).ends_with(last)) << ReadAll(err);
    }
    EXPECT_EQ(Temporaries(folder_), std::vector<std::string>{});
  }

  // Names into a closed pipe are names not written (status 3), never a
  // death by SIGPIPE; the run ends with the first page that fails.
  OpenPipe out;
  const pid_t pid =
      testing::StartProgram(TIEBA_HARVEST_CLI, {"--pages", "3", "--delay", "0.1", Url("/p/1001")},
                            out.WritePath(), err.string());
  ASSERT_GT(pid, 0);
  OpenPipe::CloseEnd(out.fds[1]);
  OpenPipe::CloseEnd(out.fds[0]);
  EXPECT_EQ(testing::WaitForProgram(pid, 30000), 3);
  EXPECT_TRUE(Contains(ReadAll(err), "could not be written to standard output")) << ReadAll(err);
  EXPECT_FALSE(Contains(ReadAll(err), "page 3 of 3")) << ReadAll(err);
}

TEST_F(HarvestThreadsTest, AHangUpIgnoredByWhoStartedTheRunStaysIgnored) {
  // nohup starts the run with SIGHUP ignored: a hang-up then changes
  // nothing, and the other stop signals work as ever.
  const std::filesystem::path err = folder_ / "err.txt";
  std::vector<std::string> args = {TIEBA_HARVEST_CLI, "--pages", "200",
                                   "--delay",         "0.05",    Url("/p/9009")};
  const pid_t pid =
      testing::StartProgram("/usr/bin/nohup", args, (folder_ / "out.txt").string(), err.string());
  ASSERT_GT(pid, 0);
  const auto waitFor = [&](const std::string& text) {
    for (int i = 0; i < 1000 && !Contains(ReadAll(err), text); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return Contains(ReadAll(err), text);
  };
  ASSERT_TRUE(waitFor("page 2 of 200")) << ReadAll(err);
  kill(pid, SIGHUP);
  const std::string before = ReadAll(err);
  const auto seen = std::count(before.begin(), before.end(), '\n');
  ASSERT_TRUE(waitFor("page " + std::to_string(seen + 3) + " of 200")) << ReadAll(err);
  kill(pid, SIGTERM);
  EXPECT_EQ(testing::WaitForProgram(pid, 30000), 143);
  EXPECT_TRUE(Contains(ReadAll(err), "stopped by a request to end after ")) << ReadAll(err);
  EXPECT_FALSE(Contains(ReadAll(err), "hang-up")) << ReadAll(err);
}

// A pipe of one page's size, so a writer that nobody reads blocks soon.
struct SmallPipe : OpenPipe {
  SmallPipe() { fcntl(fds[0], F_SETPIPE_SZ, 4096); }
  // Fills the pipe to the brim: the next write into it blocks.
  void Fill() {
    const int flags = fcntl(fds[1], F_GETFL);
    fcntl(fds[1], F_SETFL, flags | O_NONBLOCK);
    const std::string block(512, 'x');
    while (write(fds[1], block.data(), block.size()) > 0) {
    }
    fcntl(fds[1], F_SETFL, flags);
  }
};

// Reads fd to its end.
std::string Drain(int fd) {
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  std::string all;
  char buffer[4096];
  for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;) {
    all.append(buffer, static_cast<std::size_t>(got));
  }
  return all;
}

TEST_F(HarvestThreadsTest, ASecondSignalEndsTheProgramAtOnceAndLeavesTheFileAsItWas) {
  // Progress goes into a full pipe that nobody reads: the run is held in
  // that write, which the first signal cannot cut short, so only the second
  // one ends it.
  const std::filesystem::path names = folder_ / "names.txt";
  const int pairs[][2] = {{SIGINT, SIGINT}, {SIGTERM, SIGINT}, {SIGHUP, SIGTERM}};
  for (const auto& [first, second] : pairs) {
    SCOPED_TRACE(std::to_string(first) + " then " + std::to_string(second));
    WriteAll(names, "good old names\n");
    SmallPipe progress;
    progress.Fill();
    const pid_t pid = testing::StartProgram(
        TIEBA_HARVEST_CLI, {"--output", names.string(), "--pages", "3", Url("/p/1001")},
        (folder_ / "out.txt").string(), progress.WritePath());
    ASSERT_GT(pid, 0);
    // The output is open once the stop signals are caught.
    for (int i = 0; i < 1000 && !HoldsFileIn(pid, folder_); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(HoldsFileIn(pid, folder_));
    WaitUntilHeldInAPipeWrite(pid);
    kill(pid, first);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    kill(pid, second);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == second) << status;
    EXPECT_EQ(ReadAll(names), "good old names\n");
    EXPECT_EQ(Temporaries(folder_), std::vector<std::string>{});
  }
}

TEST_F(HarvestThreadsTest, EverySignalThatEndsTheProgramLeavesNoTemporaryFile) {
  // No core files from the signals that would dump one.
  const rlimit noCore{0, 0};
  setrlimit(RLIMIT_CORE, &noCore);
  const std::filesystem::path names = folder_ / "names.txt";
  const int signals[] = {SIGQUIT, SIGTRAP, SIGSYS,  SIGVTALRM, SIGPROF, SIGSTKFLT,
                         SIGPWR,  SIGIO,   SIGUSR1, SIGRTMIN,  SIGRTMAX};
  for (const int signal : signals) {
    SCOPED_TRACE(signal);
    WriteAll(names, "good old names\n");
    const pid_t pid = testing::StartProgram(
        TIEBA_HARVEST_CLI,
        {"--output", names.string(), "--pages", "200", "--delay", "0.05", Url("/p/9009")},
        (folder_ / "out.txt").string(), (folder_ / "err.txt").string());
    ASSERT_GT(pid, 0);
    for (int i = 0; i < 1000 && !HoldsFileIn(pid, folder_); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(HoldsFileIn(pid, folder_));
    kill(pid, signal);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
    EXPECT_EQ(ReadAll(names), "good old names\n");
    EXPECT_EQ(Temporaries(folder_), std::vector<std::string>{});
  }
}

TEST_F(HarvestThreadsTest, TheFirstStopAbandonsTheRequestInFlightAndDropsItsPage) {
  // Page 1 of /t comes whole; every other page drips a byte every 50 ms for
  // a minute.
  const std::string page = "<img username=\"a\" class>";
  test::TestServer dripping([&](test::ServerConnection& connection) {
    for (std::string request; !(request = connection.ReadRequest()).empty();) {
      if (Contains(request, "/t?pn=1 ")) {
        connection.Send(test::Response("200 OK", {}, page));
        continue;
      }
      if (!connection.Send("HTTP/1.1 200 OK\r\nContent-Length: 1200\r\n\r\n")) return;
      for (int i = 0; i < 1200 && connection.Send("<"); ++i) {
        connection.Pause(std::chrono::milliseconds(50));
      }
    }
  });
  const std::filesystem::path names = folder_ / "names.txt";
  const std::filesystem::path err = folder_ / "err.txt";
  const struct {
    int signal;
    int exitCode;
  } cases[] = {{SIGINT, 130}, {SIGTERM, 143}, {SIGHUP, 129}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.signal);
    const pid_t pid = testing::StartProgram(
        TIEBA_HARVEST_CLI,
        {"--output", names.string(), "--pages", "3", "--source", "page", dripping.Url("/t")},
        (folder_ / "out.txt").string(), err.string());
    ASSERT_GT(pid, 0);
    for (int i = 0; i < 1000 && !Contains(ReadAll(err), "page 1 of 3"); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(Contains(ReadAll(err), "page 1 of 3")) << ReadAll(err);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    kill(pid, c.signal);
    // Within seconds (a loaded machine under ASan can take several), not
    // after the minute the answer takes.
    EXPECT_EQ(testing::WaitForProgram(pid, 15000), c.exitCode);
    EXPECT_EQ(ReadAll(names), "a\n");
    EXPECT_TRUE(ReadAll(err).ends_with(" after 1 page; the names harvested so far are written\n"))
        << ReadAll(err);
    EXPECT_FALSE(Contains(ReadAll(err), "page 2 of 3:")) << ReadAll(err);
  }

  // Stopped before its first page, the run writes nothing: the older file
  // stays as it was.
  WriteAll(names, "good old names\n");
  const pid_t pid = testing::StartProgram(
      TIEBA_HARVEST_CLI, {"--output", names.string(), "--source", "page", dripping.Url("/u")},
      (folder_ / "out.txt").string(), err.string());
  ASSERT_GT(pid, 0);
  for (int i = 0; i < 1000 && !HoldsFileIn(pid, folder_); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  kill(pid, SIGINT);
  EXPECT_EQ(testing::WaitForProgram(pid, 15000), 130);
  EXPECT_EQ(ReadAll(names), "good old names\n");
  EXPECT_EQ(Temporaries(folder_), std::vector<std::string>{});
  EXPECT_TRUE(ReadAll(err).ends_with(
      "tieba-harvest: stopped by Ctrl-C before the first page was read; nothing is written\n"))
      << ReadAll(err);
}

TEST_F(HarvestThreadsTest, AStopWhileNamesGoIntoASlowPipeOrFifoLosesNothing) {
  // The reader takes nothing until the signal came: the run is held in a
  // write of names when it is asked to stop. The write goes on once the
  // reader reads, and the run ends with every whole page delivered.
  const std::filesystem::path fifo = folder_ / "names.fifo";
  const std::filesystem::path err = folder_ / "err.txt";
  const struct {
    int signal;
    int exitCode;
  } signals[] = {{SIGINT, 130}, {SIGTERM, 143}, {SIGHUP, 129}};
  for (const bool intoFifo : {false, true}) {
    for (const auto& c : signals) {
      SCOPED_TRACE(std::string(intoFifo ? "FIFO, signal " : "pipe, signal ") +
                   std::to_string(c.signal));
      std::vector<std::string> args = {"--pages", "200", Url("/p/9009")};
      SmallPipe pipe;
      int reader = pipe.fds[0];
      std::string stdoutPath = pipe.WritePath();
      if (intoFifo) {
        std::filesystem::remove(fifo);
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(reader, 0);
        fcntl(reader, F_SETPIPE_SZ, 4096);
        args.insert(args.begin(), {"--output", fifo.string()});
        stdoutPath = (folder_ / "out.txt").string();
      }
      const pid_t pid = testing::StartProgram(TIEBA_HARVEST_CLI, args, stdoutPath, err.string());
      ASSERT_GT(pid, 0);
      OpenPipe::CloseEnd(pipe.fds[1]);
      // Held once the pipe is full, a few pages on.
      for (int i = 0; i < 1000 && !Contains(ReadAll(err), "page 5 of 200"); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      WaitUntilHeldInAPipeWrite(pid);
      const std::string seen = ReadAll(err);
      ASSERT_TRUE(Contains(seen, "page 5 of 200")) << seen;
      ASSERT_FALSE(Contains(seen, "page 200 of 200")) << seen;
      kill(pid, c.signal);
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      const std::string names = Drain(reader);
      EXPECT_EQ(testing::WaitForProgram(pid, 30000), c.exitCode) << ReadAll(err);
      const int pages = WholePagesOf9009(names);
      EXPECT_GE(pages, 5);
      EXPECT_TRUE(ReadAll(err).ends_with(" after " + std::to_string(pages) +
                                         " pages; the names harvested so far are written\n"))
          << ReadAll(err);
      if (intoFifo) close(reader);
    }
  }
}

TEST_F(HarvestThreadsTest, CtrlCStopsAfterThePageAndStillWritesWhatWasHarvested) {
  const std::filesystem::path names = folder_ / "names.txt";
  const std::filesystem::path err = folder_ / "err.txt";
  WriteAll(names, "good old names\n");
  const pid_t pid = testing::StartProgram(
      TIEBA_HARVEST_CLI,
      {"--output", names.string(), "--pages", "200", "--delay", "0.05", Url("/p/9009")},
      (folder_ / "out.txt").string(), err.string());
  ASSERT_GT(pid, 0);
  for (int i = 0; i < 1000 && !Contains(ReadAll(err), "page 3 of 200"); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(Contains(ReadAll(err), "page 3 of 200")) << ReadAll(err);
  kill(pid, SIGINT);
  EXPECT_EQ(testing::WaitForProgram(pid, 30000), 130);
  const std::string errText = ReadAll(err);
  EXPECT_TRUE(Contains(errText, "stopped by Ctrl-C after ")) << errText;

  // Whole pages only, each with its 30 names, as many as were reported.
  const std::string out = ReadAll(names);
  std::istringstream lines(out);
  int count = 0, page = 1;
  for (std::string line; std::getline(lines, line); ++count) {
    if (count > 0 && count % 30 == 0) ++page;
    EXPECT_EQ(line, "user" + std::to_string(page) + "_" + std::to_string(count % 30));
  }
  EXPECT_GE(count, 90);
  EXPECT_LT(count, 200 * 30);
  EXPECT_EQ(count % 30, 0);
  EXPECT_TRUE(Contains(errText, "page " + std::to_string(count / 30) + " of 200: 30 names"));
  EXPECT_FALSE(Contains(errText, "page " + std::to_string(count / 30 + 1) + " of 200"));
  // Nothing but the names is left in the folder.
  for (const auto& entry : std::filesystem::directory_iterator(folder_)) {
    EXPECT_FALSE(Contains(entry.path().filename().string(), "partial")) << entry.path();
  }
}

// What a run shows on a pseudo-terminal, as in an interactive shell, taking
// its standard error and, when asked, its standard output too.
struct TerminalRun {
  bool ended = false;
  int exitCode = -1;
  std::string shown;
};

TerminalRun RunOnTerminal(const std::vector<std::string>& args, const std::string& stdoutPath) {
  TerminalRun run;
  const int terminal = posix_openpt(O_RDWR | O_NOCTTY);
  if (terminal < 0 || grantpt(terminal) != 0 || unlockpt(terminal) != 0) return run;
  const std::string side = ptsname(terminal);
  // The test holds the terminal open too, so reading never sees it hang up;
  // the program's end is watched instead.
  const int held = open(side.c_str(), O_RDWR | O_NOCTTY);
  const pid_t pid =
      testing::StartProgram(TIEBA_HARVEST_CLI, args, stdoutPath.empty() ? side : stdoutPath, side);
  fcntl(terminal, F_SETFL, O_NONBLOCK);
  int status = 0;
  for (int i = 0; pid > 0 && i < 3000; ++i) {
    char buffer[4096];
    const ssize_t got = read(terminal, buffer, sizeof buffer);
    if (got > 0) {
      run.shown.append(buffer, static_cast<std::size_t>(got));
      continue;
    }
    if (run.ended) break;  // all it wrote has been read
    run.ended = waitpid(pid, &status, WNOHANG) == pid;
    if (!run.ended) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (pid > 0 && !run.ended) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  close(held);
  close(terminal);
  if (run.ended && WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
  return run;
}

TEST_F(HarvestThreadsTest, OnATerminalOneProgressLineIsUpdated) {
  const std::string out = (folder_ / "out.txt").string();
  TerminalRun run = RunOnTerminal({"--pages", "3", Url("/p/1001"), Url("/p/8800")}, out);
  ASSERT_TRUE(run.ended);
  EXPECT_EQ(run.exitCode, 1);
  const std::string& shown = run.shown;
  EXPECT_TRUE(Contains(shown, "\r\x1b[Kthread 1 of 2, page 3 of 3, names so far: 9")) << shown;
  EXPECT_TRUE(Contains(shown, "\r\x1b[Kthread 2 of 2, page 1 of 3, names so far: 9")) << shown;
  // Pages with names update the line; the others get lines that stay.
  EXPECT_FALSE(Contains(shown, "4 names")) << shown;
  EXPECT_TRUE(
      Contains(shown, "\r\x1b[Kpage 1 of 3: no poster tags on the page: " + Url("/p/8800?pn=1")))
      << shown;
  EXPECT_EQ(ReadAll(out),
            "abc\nTom\n\u6797\u6d77\u96ea\u539f\nd\n\u5c0f\u660e\nabc\nJerry\nabc\n\u5c0f\u660e\n");

  // Names on the same terminal start lines of their own, never at the end
  // of the status line.
  run = RunOnTerminal({"--pages", "2", Url("/p/2002")}, "");
  ASSERT_TRUE(run.ended);
  EXPECT_EQ(run.exitCode, 0);
  for (const char* name : {"\u5f20\u4e09", "\u674e\u56db", "\u738b\u4e94", "lisi_2008"}) {
    EXPECT_TRUE(Contains(run.shown, "\r\x1b[K" + std::string(name)) ||
                Contains(run.shown, "\n" + std::string(name)))
        << name << " in " << run.shown;
  }
  EXPECT_FALSE(Contains(run.shown, "so far: 0\u5f20")) << run.shown;
  EXPECT_FALSE(Contains(run.shown, "so far: 2\u738b")) << run.shown;
}

}  // namespace
}  // namespace tieba
