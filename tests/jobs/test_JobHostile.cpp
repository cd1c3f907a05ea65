// The save run against what a hostile page or server can hand it: local
// files named by a web page, credentials in the page's address, a file that
// is already there, cache entries that are not what they claim to be.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "jobs/uJobSave.h"
#include "platform/TUrlCache.h"
#include "support/JobTestHost.h"
#include "support/TScriptHttpServer.h"
#include "ui/uJobDtlText.h"

namespace {

bool Has(const std::string &Text, const std::string &Part) { return Text.find(Part) != std::string::npos; }

std::string HeaderOf(const std::string &Request, const std::string &Name) {
  size_t P = Request.find("\r\n" + Name + ": ");
  if (P == std::string::npos) return "(none)";
  P += Name.size() + 4;
  return Request.substr(P, Request.find("\r\n", P) - P);
}

}  // namespace

TEST_F(JobFixture, AWebPageNeverMakesAnyKindOfJobCopyALocalFile) {
  WriteFile(Dir.File("secret.txt"), "private");
  const std::string Secret = "file://" + Dir.File("secret.txt");
  const std::string Upper = "FILE://" + Dir.File("secret.txt");
  for (uint8_t Pick : {pcFullPage, pcOneImage, pcAllImages, pcFlash}) {
    SCOPED_TRACE(int(Pick));
    std::string Out = Dir.File(Format("out%d/", {int(Pick)}));
    Dir_Force(Out);
    PJobRec J = Edit({{Secret, Out + "secret.txt"}, {Upper, Out + "upper.txt"}}, Pick,
                     TSnapshotBuilder().Url("http://example.test/dir/page.html"));
    Save(J);
    ASSERT_TRUE(WaitEnd(J));
    EXPECT_EQ(J->FileList[0]->Status, fsFailed);
    EXPECT_EQ(J->FileList[1]->Status, fsFailed);
    EXPECT_FALSE(File_Exists(Out + "secret.txt"));
    EXPECT_FALSE(File_Exists(Out + "upper.txt"));
    EXPECT_EQ(J->State, jsError);
  }
  EXPECT_TRUE(Has(LogText(), "A web page may not copy a local file: " + Secret));
}

TEST_F(JobFixture, ALocalPageCopiesOnlyRegularFiles) {
  WriteFile(Dir.File("pic.png"), "png bytes");
  Dir_Force(Dir.File("folder"));
  ASSERT_EQ(::mkfifo(Dir.File("fifo").c_str(), 0600), 0);
  ASSERT_EQ(::symlink(Dir.File("pic.png").c_str(), Dir.File("link.png").c_str()), 0);
  PJobRec J = Edit({{"file://" + Dir.File("pic.png"), Dir.File("a.png")},
                    {"file://" + Dir.File("fifo"), Dir.File("b")},
                    {"file://" + Dir.File("folder"), Dir.File("c")},
                    {"file://" + Dir.File("link.png"), Dir.File("d.png")}},
                   pcAllImages, TSnapshotBuilder().Url("file://" + Dir.File("page.html")));
  Save(J);
  ASSERT_TRUE(WaitEnd(J));
  EXPECT_EQ(ReadFile(Dir.File("a.png")), "png bytes");
  EXPECT_EQ(J->FileList[1]->Status, fsFailed);  // a FIFO never blocks the run
  EXPECT_EQ(J->FileList[2]->Status, fsFailed);
  EXPECT_FALSE(File_Exists(Dir.File("b")));
  EXPECT_FALSE(File_Exists(Dir.File("c")));
  EXPECT_EQ(ReadFile(Dir.File("d.png")), "png bytes");  // a link to a regular file is that file
  EXPECT_EQ(J->State, jsWarning);
}

TEST_F(JobFixture, AStopEndsACopyAndLeavesNothingOfIt) {
  WriteFile(Dir.File("big.bin"), std::string(4 << 20, 'x'));
  std::atomic<bool> Stop{true};
  EXPECT_FALSE(CopyNew(Dir.File("big.bin"), Dir.File("copy.bin"), &Stop));
  Stop = false;
  EXPECT_TRUE(CopyNew(Dir.File("big.bin"), Dir.File("copy2.bin"), &Stop));
  EXPECT_EQ(FolderNames(Dir.Path()), (std::vector<std::string>{"big.bin", "copy2.bin"}));
}

TEST_F(JobFixture, TheRefererCarriesNoCredentialsNorFragmentAndOnlyTheOriginElsewhere) {
  TScriptHttpServer Near, Far;
  Near.On("/pics/a.png", TScriptHttpServer::Response("200 OK", "A"));
  Far.On("/b.png", TScriptHttpServer::Response("200 OK", "B"));
  const std::string Origin = "http://127.0.0.1:" + std::to_string(Near.Port());
  const std::string Creds = "http://alice:s3cret@127.0.0.1:" + std::to_string(Near.Port());
  // A picture's address resolved against the page carries the credentials too.
  PJobRec J = Edit({{Creds + "/pics/a.png", Dir.File("a.png")}, {Far.Url("/b.png"), Dir.File("b.png")}}, pcAllImages,
                   TSnapshotBuilder().Url(Creds + "/dir/page.html?q=1#frag"));
  Save(J);
  ASSERT_TRUE(WaitEnd(J));
  EXPECT_EQ(J->State, jsComplete);
  ASSERT_EQ(Near.Requests().size(), 1u);
  ASSERT_EQ(Far.Requests().size(), 1u);
  EXPECT_EQ(HeaderOf(Near.Requests()[0], "Referer"), Origin + "/dir/page.html?q=1");
  EXPECT_EQ(HeaderOf(Far.Requests()[0], "Referer"), Origin + "/");
  EXPECT_FALSE(Has(Near.Requests()[0], "s3cret")) << Near.Requests()[0];
  // Nor does the password reach the job's record, its URL list or the log.
  EXPECT_FALSE(Has(J->PageUrl, "s3cret"));
  for (const auto &U : JobUrlList(*J)) EXPECT_FALSE(Has(U, "s3cret")) << U;
  EXPECT_FALSE(Has(LogText(), "s3cret"));
}

TEST_F(JobFixture, ADownloadNeverReplacesAFileThatIsThere) {
  TScriptHttpServer Srv;
  Srv.On("/d/a", TScriptHttpServer::Response("200 OK", "from the server"));
  Srv.On("/d/new", TScriptHttpServer::Response("200 OK", "fresh"));
  WriteFile(Dir.File("a"), "mine");
  PJobRec J = Edit({{Srv.Url("/d/a"), Dir.File("a")}, {Srv.Url("/d/new"), Dir.File("new")}});
  Save(J);
  ASSERT_TRUE(WaitEnd(J));
  EXPECT_EQ(ReadFile(Dir.File("a")), "mine");
  EXPECT_EQ(J->FileList[0]->Status, fsFailed);
  EXPECT_EQ(ReadFile(Dir.File("new")), "fresh");
  EXPECT_EQ(J->State, jsWarning);
  EXPECT_TRUE(Has(LogText(), "The file exists already: " + Dir.File("a")));
  // Nothing is left behind in the folder but the two files (and the log).
  EXPECT_EQ(FolderNames(Dir.Path()), (std::vector<std::string>{"a", "log.txt", "new"}));
}

TEST_F(JobFixture, ACachedEntryWhoseBytesAreNotItsPictureIsNotUsed) {
  TScriptHttpServer Srv;
  const std::string Jpeg = std::string("\xFF\xD8\xFF\xE0", 4) + "real picture";
  Srv.On("/pics/hero.jpg", TScriptHttpServer::Response("200 OK", Jpeg));
  const std::string Url = Srv.Url("/pics/hero.jpg");
  TUrlCache::Default().Store(Url, "<!DOCTYPE HTML><html><title>404 Not Found</title></html>");
  PJobRec J = Edit({{Url, Dir.File("hero.jpg")}}, pcOneImage);
  Save(J);
  ASSERT_TRUE(WaitEnd(J));
  EXPECT_EQ(J->State, jsComplete);
  EXPECT_EQ(ReadFile(Dir.File("hero.jpg")), Jpeg);
  EXPECT_EQ(Srv.Requests().size(), 1u);
  TUrlCache::Default().Delete(Url);
}
