/*
 * Turns plain values into what the input dialog offers and answers: starting page fields,
 * image-size lists and choices, the slide-show word and the password file. The size functions
 * share one clamp, so a list choice and a typed size obey the same limits. The password text is
 * built and encoded whole before it is written, and the target is replaced after a complete write.
 */
#include "dialogs/Inputdlgdata.h"

#include <algorithm>

#include "core/Procutil.h"
#include "platform/Codepage.h"
#include "platform/Sysfile.h"
#include "run/Printlines.h"
#include "shell/Switches.h"

namespace quillory {
namespace {

constexpr int32_t kListHeights[] = {120, 240, 480, 540, 600, 1080};
constexpr int32_t kSlideShowInWindow = 1 << 16;

}  // namespace

PageFieldsAtShow PageFieldsFor(int32_t current, int32_t count) {
  // Pages count from 0, so the last is count - 1. Page 4 of 10 gives move {4, 4, 0}, shuffle {4,
  // 9, 1} and 4 to 4 for the other two.
  return {{current, current, 0}, {current, count - 1, 1}, {current, current}, {current, current}};
}

int32_t HeldImageSize(int64_t value) {
  return static_cast<int32_t>(std::clamp(value, kMinImageSize, kMaxImageSize));
}

std::vector<std::string> SizeSelectItems(int32_t w, int32_t h) {
  std::vector<std::string> items = {"x1", "x2", "x1/2"};
  // The height is a divisor below, so zero or a negative value becomes 1.
  const int64_t height = std::max<int64_t>(h, 1);
  // An 800 x 600 root gives 800 * 120 / 600 = 160, hence "160x120"; the division drops fractions.
  for (const int32_t listed : kListHeights)
    items.push_back(std::to_string(int64_t{w} * listed / height) + "x" + std::to_string(listed));
  return items;
}

std::pair<int32_t, int32_t> SizeOfSelectItem(int32_t index, std::string_view item, int32_t rootWidth,
                                              int32_t rootHeight, std::pair<int32_t, int32_t> edited) {
  auto held = [](int64_t w, int64_t h) { return std::pair{HeldImageSize(w), HeldImageSize(h)}; };
  // The edits are already within the range, so doubling and halving cannot overflow.
  const auto [w, h] = held(edited.first, edited.second);
  switch (index) {
    case 0:
      return held(rootWidth, rootHeight);
    case 1:
      return held(int64_t{w} * 2, int64_t{h} * 2);
    case 2:
      // Halving 1 gives 0, which the clamp lifts back to 1.
      return held(w / 2, h / 2);
    default: {
      const size_t x = item.find('x');
      if (x == std::string_view::npos) return {w, h};
      return held(LeadingInteger(item.substr(0, x)), LeadingInteger(item.substr(x + 1)));
    }
  }
}

const std::vector<std::string>& PageTimeItems() {
  static const std::vector<std::string> items = {
      "ネットワーク接続先からのページの更新", "ﾏｳｽの左右ボタン操作でスライドショー", "ページごとの時間でスライドショー",
      "0.5秒でスライドショー", "1秒でスライドショー", "1.5秒でスライドショー", "2秒でスライドショー",
      "2.5秒でスライドショー", "3秒でスライドショー", "3.5秒でスライドショー", "4秒でスライドショー",
      "4.5秒でスライドショー", "5秒でスライドショー"};
  return items;
}

int32_t SlideShowWord(int32_t item, bool fullScreen) {
  // Item 3 in a window gives 2 | 0x10000 = 0x10002; full screen gives 2.
  return (fullScreen ? 0 : kSlideShowInWindow) | ((item - 1) & 0xFFFF);
}

std::string PasswordFileText(const std::string& password) {
  const std::string text = "このファイルはパスワード保存で作成されたテキストファイルです。\r\n"
                           "コンピュータ名：" + ComputerName() + "\r\n"
                           "パスワードデータ：" + MakeMachineBoundCode(password) + "\r\n";
  return platform::Utf8ToCp932(text);
}

bool WritePasswordFile(const std::string& path, const std::string& password) {
  std::optional<platform::FileReplacement> out = platform::FileReplacement::Begin(
      path, platform::FileShare::Read, platform::TargetHeld::ByOthersRefused);
  if (!out) return false;
  out->SetMode(0600);
  const std::string text = PasswordFileText(password);
  // Commit runs after a full write; a short write returns false without it.
  return platform::WriteFully(out->fd(), text.data(), text.size(), 0) && out->Commit();
}

std::string PasswordFileWarning(const std::string& path) {
  return "ﾃｷｽﾄﾌｧｲﾙへの保存が出来ません。\n" + path + "\n\n" + "ﾊﾟｽﾜｰﾄﾞの保存は行われませんでした。";
}

}  // namespace quillory
