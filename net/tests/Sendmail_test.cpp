// The mail hand-over: the launcher's argument vector as a recording launcher gets it, and the quiet end
// of a launcher that is missing or fails.
#include "net/Sendmail.h"

#include <gtest/gtest.h>

#include <future>
#include <string>
#include <vector>

#include "platform/tests/Testprograms.h"

namespace quillory::sendmail_test {
namespace {

using Words = std::vector<std::string>;
using testing::ArgumentFifo;
using testing::ProgramFolder;

class MailLauncher : public ::testing::Test {
 protected:
  void SetUp() override { previous_ = InstallMailLauncher(launcher); }
  void TearDown() override { InstallMailLauncher(previous_); }
  // Makes the launcher a script that records its arguments and ends with `exitCode`.
  void RecordingLauncher(int exitCode) {
    testing::WriteScript(launcher, testing::RecorderBody(fifo.path(), exitCode));
  }
  static std::unique_ptr<TSendMailTh> Mail(const std::string& recipient) {
    auto mail = std::make_unique<TSendMailTh>();
    mail->Subject = "[Board] 授業 2024/05/01 10:00";
    mail->Body = "-- body\nsecond line; \"quoted\" $HOME `x`";
    mail->Attachment = "/tmp/メール送信用/page 1.jpg";
    mail->Recipient = recipient;
    return mail;
  }

  ProgramFolder folder;
  ArgumentFifo fifo{folder / "words"};
  std::string launcher = folder / "mail launcher";
  std::string previous_;
};

TEST_F(MailLauncher, GetsEachFieldAsAnArgumentOfItsOwnAndTheAddressOnlyWhenThereIsOne) {
  RecordingLauncher(0);
  const Words fields{"--utf8",
                     "--subject",
                     "[Board] 授業 2024/05/01 10:00",
                     "--body",
                     "-- body\nsecond line; \"quoted\" $HOME `x`",
                     "--attach",
                     "/tmp/メール送信用/page 1.jpg"};
  const std::pair<const char*, Words> cases[] = {
      {"someone@example.com", {"someone@example.com"}},
      {"", {}},
      {";", {}},
      // An address that would read as an option is not passed.
      {"--attach=/etc/passwd", {}},
  };
  for (const auto& [recipient, address] : cases) {
    const auto mail = Mail(recipient);
    mail->Execute();
    Words expected = fields;
    expected.insert(expected.end(), address.begin(), address.end());
    EXPECT_EQ(fifo.Words(), expected) << recipient;
    EXPECT_TRUE(mail->Done()) << recipient;
  }
}

TEST_F(MailLauncher, AFailingOrMissingLauncherEndsQuietly) {
  RecordingLauncher(1);
  const auto failing = Mail("someone@example.com");
  failing->Execute();
  EXPECT_TRUE(fifo.Words());
  EXPECT_FALSE(failing->Done());

  InstallMailLauncher(folder / "no such launcher");
  const auto missing = Mail("someone@example.com");
  missing->Execute();
  EXPECT_FALSE(missing->Done());
}

TEST_F(MailLauncher, TheThreadRunsTheLauncherOnItsOwnAndFreesItself) {
  for (const int exitCode : {0, 1}) {
    RecordingLauncher(exitCode);
    std::promise<bool> ended;
    TSendMailTh::Start(Mail("a@b"), [&](bool done) { ended.set_value(done); });
    EXPECT_EQ(ended.get_future().get(), exitCode == 0) << exitCode;
    // The launcher has ended: what it wrote waits in the FIFO.
    const std::optional<Words> words = fifo.Words();
    ASSERT_TRUE(words && !words->empty());
    EXPECT_EQ(words->back(), "a@b");
  }
}

}  // namespace
}  // namespace quillory::sendmail_test
