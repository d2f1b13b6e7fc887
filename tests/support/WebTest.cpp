/*
 * Tests URL building and program launching. EncodeURLText percent-encodes each UTF-8 byte outside
 * letters, digits, '-', '.' and '@'. MailtoURL joins the given parts into a mailto link, and
 * QuoteParameters output splits back into the same list. With a TFakeDesktop, LaunchURL and
 * LaunchEmail start the associated browser or mail program, whose arguments the fake records. When
 * no such program is usable, they throw specific exceptions with German messages.
 */
#include "platform/Web.h"

#include "common/FakeDesktop.h"
#include "platform/ExecApp.h"

#include <gtest/gtest.h>

namespace {

// Each byte becomes '%' and two uppercase hex digits; '_' and '~' are encoded too. For example,
// "ä" is the UTF-8 bytes C3 A4, giving "%C3%A4".
TEST(EncodeURLText, KeepsOnlyTheSafeCharactersAndEncodesEveryUtf8Byte) {
  const struct {
    const char *Name;
    const char *Text;
    const char *Encoded;
  } cases[] = {
      {"BlanksAndDot", "Klimo Zazaver 1.1", "Klimo%20Zazaver%201.1"},
      {"UnderscoreAndTilde", "a_b~c", "a%5Fb%7Ec"},
      {"SafeCharacters", "AZaz09-.@", "AZaz09-.@"},
      {"QueryCharacters", "a&b?c=d%e+f", "a%26b%3Fc%3Dd%25e%2Bf"},
      {"Umlaut", "Lärm", "L%C3%A4rm"},
      {"Degree", "°C", "%C2%B0C"},
      {"LineBreak", "a\r\nb", "a%0D%0Ab"},
      {"Empty", "", ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(EncodeURLText(QString::fromUtf8(c.Text)), QString::fromUtf8(c.Encoded));
  }
}

// Empty parts are left out. The first present part follows '?' and the others follow '&', in the
// order CC, BCC, Subject, Body. The recipient is encoded as well, so "a b" becomes "a%20b" while
// '@' stays.
TEST(MailtoURL, AppendsTheGivenPartsInTheOrderCcBccSubjectBody) {
  const struct {
    const char *Name;
    const char *To, *CC, *BCC, *Subject, *Body;
    const char *URL;
  } cases[] = {
      {"OnlyRecipient", "a@b.example", "", "", "", "", "mailto:a@b.example"},
      {"OnlySubject", "a@b.example", "", "", "Klimo Zazaver 1.1", "",
       "mailto:a@b.example?Subject=Klimo%20Zazaver%201.1"},
      {"SubjectAndBody", "a@b.example", "", "", "Hallo", "Text",
       "mailto:a@b.example?Subject=Hallo&Body=Text"},
      {"All", "a@b.example", "c@d.example", "e@f.example", "S", "B",
       "mailto:a@b.example?CC=c@d.example&BCC=e@f.example&Subject=S&Body=B"},
      {"OnlyBcc", "a@b.example", "", "e@f.example", "", "", "mailto:a@b.example?BCC=e@f.example"},
      {"RecipientEncoded", "a b@c.example", "", "", "", "", "mailto:a%20b@c.example"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(MailtoURL(QString::fromUtf8(c.To), QString::fromUtf8(c.CC), QString::fromUtf8(c.BCC),
                        QString::fromUtf8(c.Subject), QString::fromUtf8(c.Body)),
              QString::fromUtf8(c.URL));
  }
}

// The arguments contain blanks, quotes, a run of three quotes and shell characters, and splitting
// the quoted line must give back the same list.
TEST(QuoteParameters, SurvivesTheLaunchersSplitting) {
  const QStringList arguments = {QStringLiteral("https://x.example/a b"), QStringLiteral("\"q\""),
                                 QStringLiteral("say \"\"\" it"), QStringLiteral("$HOME;*")};
  EXPECT_EQ(SplitParameters(QuoteParameters(arguments)), arguments);
}

// gtest builds a new fixture for each test, so each test starts with its own TFakeDesktop.
class WebLaunchTest : public testing::Test {
protected:
  TFakeDesktop Desktop;
};

TEST_F(WebLaunchTest, TheBrowserOfHtmlFilesGetsTheUrlInPlaceOfItsFieldCode) {
  // The recorded call shows %u replaced by the whole URL as one argument, with blank and quotes
  // kept, and %c replaced by nothing.
  Desktop.InstallBrowser(QStringLiteral(" --new-window %u --class=%c"));
  EXPECT_EQ(FindAssociatedExecutable(QStringLiteral("htm")),
            Desktop.Path(QStringLiteral("bin/browser")));

  LaunchURL(QStringLiteral("https://www.klimobox.example/a b?x=\"1\""));

  EXPECT_EQ(Desktop.Recorded(QStringLiteral("browser")),
            (QStringList{QStringLiteral("--new-window"),
                         QStringLiteral("https://www.klimobox.example/a b?x=\"1\""),
                         QStringLiteral("--class=")}));
}

// With no field code in the entry, the URL is appended last, and the quoted option arrives as one
// argument without its quotes.
TEST_F(WebLaunchTest, ABrowserEntryWithoutFieldCodeGetsTheUrlAppended) {
  Desktop.InstallBrowser(QStringLiteral(" \"--profile=a b\""));
  LaunchURL(QStringLiteral("https://www.klimobox.example/"));
  EXPECT_EQ(Desktop.Recorded(QStringLiteral("browser")),
            (QStringList{QStringLiteral("--profile=a b"),
                         QStringLiteral("https://www.klimobox.example/")}));
}

// Both calls throw with no browser at all, and again when text/html is associated with an entry
// whose program file does not exist.
TEST_F(WebLaunchTest, WithoutAUsableBrowserNoBrowserIsFound) {
  EXPECT_THROW(LaunchURL(QStringLiteral("https://www.klimobox.example/")), ENoBrowserFound);
  EXPECT_THROW(FindAssociatedExecutable(QStringLiteral("htm")), EAssociatedExecutableNotFound);

  // Registered, but its program is gone.
  Desktop.DesktopEntry(QStringLiteral("kz-gone.desktop"),
                       Desktop.Path(QStringLiteral("bin/gone")) + " %u");
  Desktop.Associate(QStringLiteral("text/html"), QStringLiteral("kz-gone.desktop"));
  EXPECT_THROW(LaunchURL(QStringLiteral("https://www.klimobox.example/")), ENoBrowserFound);
  try {
    FindAssociatedExecutable(QStringLiteral("htm"));
    ADD_FAILURE() << "no exception";
  } catch (const EAssociatedExecutableNotFound &error) {
    // The message names the extension with a leading dot.
    EXPECT_EQ(
        error.Message(),
        QStringLiteral("Anwendung für Dateien mit der Endung .htm konnte nicht ermittelt werden."));
  }
}

// The mailer receives the mailto link as its only argument, with subject and body percent-encoded
// as MailtoURL does.
TEST_F(WebLaunchTest, TheMailProgramGetsTheMailtoUrl) {
  Desktop.InstallMailer();
  LaunchEmail(QStringLiteral("support@klimobox.example"), QString(), QString(),
              QStringLiteral("Klimo Zazaver 1.1"), QStringLiteral("Grüße"));
  EXPECT_EQ(Desktop.Recorded(QStringLiteral("mailer")),
            (QStringList{QStringLiteral("mailto:support@klimobox.example?Subject=Klimo%20Zazaver%"
                                        "201.1&Body=Gr%C3%BC%C3%9Fe")}));
}

// The mail program is looked for first: without one, even an empty recipient gives
// ENoEmailClientFound. Only once a mailer exists is the empty recipient reported as
// ENoToAdressSpecified.
TEST_F(WebLaunchTest, AnEmptyRecipientIsReportedOnlyWhenAMailProgramExists) {
  try {
    LaunchEmail(QString(), QString(), QString(), QStringLiteral("S"), QString());
    ADD_FAILURE() << "no exception";
  } catch (const ENoEmailClientFound &error) {
    EXPECT_EQ(error.Message(), QStringLiteral("Es wurde kein Email-Client gefunden."));
  }
  Desktop.InstallMailer();
  try {
    LaunchEmail(QString(), QString(), QString(), QStringLiteral("S"), QString());
    ADD_FAILURE() << "no exception";
  } catch (const ENoToAdressSpecified &error) {
    EXPECT_EQ(error.Message(), QStringLiteral("Es wurde keine Email-Adresse angegeben."));
  }
}

} // namespace
