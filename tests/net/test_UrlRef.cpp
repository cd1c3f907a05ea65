#include <gtest/gtest.h>

#include <tuple>

#include "platform/uUrlRef.h"
#include "pub/Unit_Pub.h"

// The reference resolution examples every browser agrees on.
TEST(UrlRef, ResolvesTheStandardExamples) {
  const std::string Base = "http://a/b/c/d;p?q";
  const std::pair<const char *, const char *> Cases[] = {
      {"g:h", "g:h"},
      {"g", "http://a/b/c/g"},
      {"./g", "http://a/b/c/g"},
      {"g/", "http://a/b/c/g/"},
      {"/g", "http://a/g"},
      {"//g", "http://g/"},
      {"?y", "http://a/b/c/d;p?y"},
      {"g?y", "http://a/b/c/g?y"},
      {"#s", "http://a/b/c/d;p?q#s"},
      {"g#s", "http://a/b/c/g#s"},
      {"", "http://a/b/c/d;p?q"},
      {".", "http://a/b/c/"},
      {"..", "http://a/b/"},
      {"../g", "http://a/b/g"},
      {"../../g", "http://a/g"},
      {"../../../g", "http://a/g"},
      {"/./g", "http://a/g"},
      {"g.", "http://a/b/c/g."},
      {"./../g", "http://a/b/g"},
      {"g/../h", "http://a/b/c/h"},
      {"g;x=1/../y", "http://a/b/c/y"},
  };
  for (const auto &[Ref, Want] : Cases) EXPECT_EQ(Url_Resolve(Base, Ref), Want) << Ref;
}

TEST(UrlRef, RedirectForms) {
  EXPECT_EQ(Url_Resolve("http://h:8080/x/y", "https://o/z"), "https://o/z");
  EXPECT_EQ(Url_Resolve("https://h/x/y", "//cdn.h/p.png"), "https://cdn.h/p.png");
  EXPECT_EQ(Url_Resolve("http://h:8080/x/y", "/p"), "http://h:8080/p");
  EXPECT_EQ(Url_Resolve("http://h:8080/x/y", "p"), "http://h:8080/x/p");
  EXPECT_EQ(Url_Resolve("HTTP://h", " p "), "http://h/p");
}

TEST(UrlRef, AddressesAreTheSameWhenOnlySchemeOrHostCaseDiffers) {
  const std::tuple<const char *, const char *, bool> Cases[] = {
      {"http://h/pics/hero.jpg", "HTTP://H/pics/hero.jpg", true},
      {"https://Example.TEST:8443/a?b=C", "https://example.test:8443/a?b=C", true},
      {"http://h/pics/hero.jpg", "http://h/PICS/HERO.JPG", false},
      {"http://h/a?x=1", "http://h/a?X=1", false},
      {"http://h/a#one", "http://h/a#two", false},
      {"http://h:80/a", "http://h:81/a", false},
      {"http://Alice@h/a", "http://alice@h/a", false},  // user names are not the host
      {"pics/hero.jpg", "PICS/HERO.JPG", false},        // relative: a path, compared exactly
      {"pics/hero.jpg", "pics/hero.jpg", true},
      {"http://[::1]:8080/a", "HTTP://[::1]:8080/a", true},
  };
  for (const auto &[A, B, Same] : Cases) {
    EXPECT_EQ(Url_Same(A, B), Same) << A << " / " << B;
    EXPECT_EQ(Url_SameKey(A) == Url_SameKey(B), Same) << A << " / " << B;
  }
}

TEST(UrlRef, UserInfoIsDroppedAndNothingElse) {
  const std::pair<const char *, const char *> Cases[] = {
      {"http://alice:s3cret@host/dir/p.html?q=1#frag", "http://host/dir/p.html?q=1#frag"},
      {"https://bob@h:8443", "https://h:8443"},
      {"ftp://a:b@c@host/x", "ftp://host/x"},
      {"http://host/path@with-at?mail=a@b", "http://host/path@with-at?mail=a@b"},
      {"http://host?u=a@b", "http://host?u=a@b"},
      {"file:///home/u/a@b.html", "file:///home/u/a@b.html"},
      {"no scheme u:p@h/x", "no scheme u:p@h/x"},
  };
  for (const auto &[In, Want] : Cases) EXPECT_EQ(Url_NoUserInfo(In), Want) << In;
  EXPECT_EQ(Url_HostName("http://u:p@Example.TEST:8080/x"), "Example.TEST");
  EXPECT_EQ(Url_HostName("http://[::1]:8080/x"), "[::1]");
  EXPECT_EQ(Url_HostName("file:///tmp/x.html"), "");
}

TEST(UrlRef, TheRefererIsWhatABrowserSendsUnderStrictOriginWhenCrossOrigin) {
  const std::string Page = "http://alice:s3cret@Host:8080/dir/page.html?q=1#frag";
  const std::tuple<std::string, std::string, std::string> Cases[] = {
      {Page, "http://host:8080/pics/a.png", "http://host:8080/dir/page.html?q=1"},
      {Page, "http://other:8080/a.png", "http://host:8080/"},
      {Page, "http://host:8081/a.png", "http://host:8080/"},
      {Page, "https://host:8080/a.png", "http://host:8080/"},
      {"http://h/p", "http://h:80/a.png", "http://h/p"},
      {"http://h", "http://h/a.png", "http://h/"},
      {"https://h/p?x", "https://h/a.png", "https://h/p?x"},
      {"https://h/p?x", "http://h/a.png", ""},  // never from https to http
      {"file:///home/u/page.html", "http://h/a.png", ""},
      {"about:blank", "http://h/a.png", ""},
      {"", "http://h/a.png", ""},
  };
  for (const auto &[From, To, Want] : Cases) EXPECT_EQ(Url_Referer(From, To), Want) << From << " -> " << To;
}

TEST(UrlRef, SaveNamesComeFromTheLastSegmentDecodedAndCleaned) {
  const std::pair<const char *, const char *> Cases[] = {
      {"http://h/d/pic.jpg?size=2#top", "pic.jpg"},
      {"http://h/d/a%00b", "a b"},
      {"http://h/d/existing.txt%00.jpg", "existing.txt .jpg"},
      {"http://h/d/%2e%2e", "index.html"},
      {"http://h/d/%2Fetc%2Fpasswd", "etc passwd"},
      {"http://h/d/.htaccess", "htaccess"},
      {"http://h/d/", "index.html"},
      {"http://h", "index.html"},
      {"http://h/my%20photo.png", "my photo.png"},
  };
  for (const auto &[Url, Want] : Cases) EXPECT_EQ(Url_SaveName(Url, "index.html"), Want) << Url;
}
