// The text editor on pages made to harm: local files among the pictures,
// credentials in the address, titles no file could be named after, picture
// tags spelled over several lines, addresses that differ only in case.
#include <QLineEdit>

#include "editors/EditFixture.h"
#include "pub/Unit_Pub.h"
#include "support/TScriptHttpServer.h"

namespace {

bool Has(const std::string &Text, const std::string &Part) { return Text.find(Part) != std::string::npos; }

// An HTML page with pictures to be saved beside it.
struct PicturePageEdit : EditFixture {
  void SetUp() override {
    EditFixture::SetUp();
    GParm.SrcTextFmt = 1;
    GParm.bTxt_Atch_Image = true;
  }
  std::string Saved(const std::string &Name) { return ReadFile(Dir.File("save/Text/" + Name)); }
};

}  // namespace

TEST_F(PicturePageEdit, AWebPagesLocalPicturesAreNeitherListedNorCopied) {
  TScriptHttpServer Srv;
  Srv.On("/a.png", TScriptHttpServer::Response("200 OK", "AAAA"));
  WriteFile(Dir.File("secret.txt"), "private");
  const std::string Secret = "file://" + Dir.File("secret.txt");
  const std::string Html = "<img src=\"a.png\"><img src=\"" + Secret + "\">";
  PJobRec J = Open(pcFullPage, TSnapshotBuilder()
                                   .Title("t")
                                   .Url(Srv.Url("/page.html"))
                                   .Source(Html)
                                   .Image({.Src = Srv.Url("/a.png"), .OuterHtml = "<img src=\"a.png\">"})
                                   .Image({.Src = Secret, .OuterHtml = "<img src=\"" + Secret + "\">"}));
  ASSERT_TRUE(Save());
  ASSERT_TRUE(WaitSaved(J));
  EXPECT_EQ(J->State, jsComplete);
  ASSERT_EQ(J->FileList.size(), 2u);
  EXPECT_FALSE(File_Exists(Dir.File("save/Text/t.files/secret.txt")));
  // The local address stays as the page wrote it.
  EXPECT_EQ(Saved("t.html"), "<img src=\"t.files/a.png\"><img src=\"" + Secret + "\">\n");
}

TEST_F(EditFixture, TheUrlLineAndTheLogNeverCarryThePassword) {
  TScriptHttpServer Srv;
  GParm.bTxt_ExItem_Url = true;
  const std::string Port = std::to_string(Srv.Port());
  const std::string Page = "http://alice:s3cret@127.0.0.1:" + Port + "/dir/page.html?q=1#frag";
  PJobRec J = Open(pcFullPage, TSnapshotBuilder().Title("cred").Url(Page).BodyText("text"));
  EXPECT_EQ(Txt->FTxt_Final, "URL for this page: http://127.0.0.1:" + Port + "/dir/page.html?q=1#frag\n\ntext");
  EXPECT_FALSE(Has(Form_EditJob->Edit_srcUrl->text().toStdString(), "s3cret"));
  ASSERT_TRUE(Save());
  ASSERT_TRUE(WaitSaved(J));
  EXPECT_FALSE(Has(ReadFile(Dir.File("save/Text/cred.txt")), "s3cret"));
  EXPECT_FALSE(Has(LogText(), "s3cret"));
}

TEST_F(EditFixture, ATitleWithNothingLeftFallsBackToTheHostOrPage) {
  struct TCase {
    std::string Title, Url, Want;
  };
  const TCase Cases[] = {
      {"<>:|?*\"/\\", "http://example.test/dir/page.html", "example.test"},
      {"  ", "http://alice:pw@Example.TEST:8080/x", "Example.TEST"},
      {"???", "file:///tmp/page.html", "page"},
      {"...hidden", "http://example.test/", "hidden"},  // never a hidden file
      {"tab\there", "http://example.test/", "tab here"},
  };
  for (const TCase &C : Cases) {
    Open(pcFullPage, TSnapshotBuilder().Title(C.Title).Url(C.Url).BodyText("t"));
    EXPECT_EQ(Form_EditJob->Edit_AbsFileName->text().toStdString(), C.Want) << C.Title;
    Form_EditJob->Btn_Cancel->click();
  }
}

TEST_F(PicturePageEdit, AHugeTitleIsCutOnACharacterAndThePageIsSaved) {
  TScriptHttpServer Srv;
  Srv.On("/a.png", TScriptHttpServer::Response("200 OK", "AAAA"));
  std::string Title;
  for (int I = 0; I < 33334; ++I) Title += "\xE2\x82\xAC";  // the euro sign, three bytes
  PJobRec J = Open(pcFullPage, TSnapshotBuilder()
                                   .Title(Title)
                                   .Url(Srv.Url("/page.html"))
                                   .Source("<img src=\"a.png\">")
                                   .Image({.Src = Srv.Url("/a.png"), .OuterHtml = "<img src=\"a.png\">"}));
  const std::string Name = Form_EditJob->Edit_AbsFileName->text().toStdString();
  EXPECT_LE(Name.size(), FnMaxBytes);
  EXPECT_GE(Name.size(), FnMaxBytes - 2);
  EXPECT_EQ(Name.size() % 3, 0u);  // whole characters only
  ASSERT_TRUE(Save());
  ASSERT_TRUE(WaitSaved(J));
  EXPECT_EQ(J->State, jsComplete);
  EXPECT_EQ(Saved(Name + ".html"), "<img src=\"" + Name + ".files/a.png\">\n");
  EXPECT_EQ(Saved(Name + ".files/a.png"), "AAAA");
  EXPECT_FALSE(Has(LogText(), "Cancel by user"));
}

TEST_F(PicturePageEdit, APictureFolderThatCannotBeMadeSaysWhy) {
  Dir_Force(Dir.File("save/Text"));
  WriteFile(Dir.File("save/Text/blocked.files"), "a file in the folder's way");
  Open(pcFullPage, TSnapshotBuilder()
                       .Title("blocked")
                       .Source("<img src=\"a.png\">")
                       .Image({.Src = "http://example.test/a.png", .OuterHtml = "<img src=\"a.png\">"}));
  Save();
  ASSERT_FALSE(Host.Tips.empty());
  const std::string Tip = Host.Tips.back().Msg;
  EXPECT_TRUE(Has(Tip, "blocked.files")) << Tip;
  EXPECT_TRUE(Has(Tip, "uTxt 3")) << Tip;
  EXPECT_FALSE(Has(Tip, "Cancel by user")) << Tip;
  EXPECT_TRUE(Has(LogText(), Tip.substr(Tip.find(": ") + 2)));
}

TEST_F(PicturePageEdit, APictureTagBrokenOverLinesIsRewrittenToo) {
  TScriptHttpServer Srv;
  for (const char *P : {"/pics/one.png", "/pics/two.png", "/pics/three.png", "/pics/four.png"})
    Srv.On(P, TScriptHttpServer::Response("200 OK", P));
  const std::string Html =
      "<p><img\nsrc=\"pics/one.png\"><IMG\tsrc=\"pics/two.png\"><img\r\nsrc=\"pics/three.png\">"
      "<img\nalt=\"x\"\tsrc=\"pics/four.png\"></p>";
  TSnapshotBuilder P = TSnapshotBuilder().Title("lines").Url(Srv.Url("/page.html")).Source(Html);
  for (const char *N : {"one", "two", "three", "four"})
    P.Image({.Src = Srv.Url(std::string("/pics/") + N + ".png"), .OuterHtml = std::string("<img src=\"pics/") + N + ".png\">"});
  PJobRec J = Open(pcFullPage, P);
  ASSERT_TRUE(Save());
  ASSERT_TRUE(WaitSaved(J));
  EXPECT_EQ(J->State, jsComplete);
  EXPECT_EQ(Saved("lines.html"),
            "<p><img\nsrc=\"lines.files/one.png\"><IMG\tsrc=\"lines.files/two.png\"><img\r\nsrc=\"lines.files/three.png\">"
            "<img\nalt=\"x\"\tsrc=\"lines.files/four.png\"></p>\n");
  EXPECT_EQ(Saved("lines.files/three.png"), "/pics/three.png");
}

TEST_F(PicturePageEdit, AddressesThatDifferInPathCaseAreTwoPictures) {
  TScriptHttpServer Srv;  // /PICS/HERO.JPG is missing
  Srv.On("/pics/hero.jpg", TScriptHttpServer::Response("200 OK", "the hero"));
  const std::string Lower = Srv.Url("/pics/hero.jpg"), Upper = Srv.Url("/PICS/HERO.JPG");
  // The same address with its scheme in capitals is the same picture.
  const std::string Shout = "HTTP" + Lower.substr(4);
  const std::string Html = "<img src=\"PICS/HERO.JPG\"><img src=\"pics/hero.jpg\"><img src=\"" + Shout + "\">";
  PJobRec J = Open(pcFullPage, TSnapshotBuilder()
                                   .Title("case")
                                   .Url(Srv.Url("/page.html"))
                                   .Source(Html)
                                   .Image({.Src = Upper, .OuterHtml = "<img src=\"PICS/HERO.JPG\">"})
                                   .Image({.Src = Lower, .OuterHtml = "<img src=\"pics/hero.jpg\">"})
                                   .Image({.Src = Shout, .OuterHtml = "<img src=\"" + Shout + "\">"}));
  ASSERT_TRUE(Save());
  ASSERT_TRUE(WaitSaved(J));
  ASSERT_EQ(J->FileList.size(), 3u);
  EXPECT_EQ(J->FileList[1]->Url, Upper);
  EXPECT_EQ(J->FileList[2]->Url, Lower);
  const std::string Second = Fn_ExtractName(J->FileList[2]->LocalName);
  EXPECT_EQ(Saved("case.files/" + Second), "the hero");
  EXPECT_EQ(Saved("case.html"), "<img src=\"case.files/" + Fn_ExtractName(J->FileList[1]->LocalName) +
                                    "\"><img src=\"case.files/" + Second + "\"><img src=\"case.files/" + Second + "\">\n");
  EXPECT_EQ(J->State, jsWarning);  // the missing one failed
}
