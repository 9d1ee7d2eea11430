// What lower subsystems ask of the part kinds. Until the part kinds install their implementation, the null
// one below answers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "board/Sysvar.h"
#include "platform/Serviceslot.h"

namespace quillory {

class TObj;

// The style of a text part: its size, its colour and the font name of its first character.
struct TextStyle {
  int32_t size = 0;
  uint32_t colour = 0;
  std::string fontName;
};

class PartsServices {
 public:
  virtual ~PartsServices() = default;

  // `TTextObjData`: the style of a text part (kind 7); nullopt for a part of any other kind.
  virtual std::optional<TextStyle> TextStyleOf(TObj& part) = 0;
  // --- Script interpreter: variable access (script/Access.cpp) ---
  // `TExeObjData::NotifyTextChanged`: a script changed the property `code` of an execution part (kind
  // 13); a part linked to the serial port sends the byte its new text gives.
  virtual void NotifyTextChanged(TObj& part, SysVarCode code) = 0;
  // --- Run engine: engine ---
  // Execution parts forget the yes-to-all or no-to-all answer they keep while a run lasts.
  virtual void ClearRunAnswers() = 0;
};

class NullPartsServices : public PartsServices {
 public:
  std::optional<TextStyle> TextStyleOf(TObj&) override { return std::nullopt; }
  // --- Script interpreter: variable access ---
  void NotifyTextChanged(TObj&, SysVarCode) override {}
  // --- Run engine: engine ---
  void ClearRunAnswers() override {}
};

using PartsSlot = platform::ServiceSlot<PartsServices, NullPartsServices>;

inline PartsServices& PartsService() { return PartsSlot::Get(); }

}  // namespace quillory
