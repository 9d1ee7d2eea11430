// What lower subsystems ask of the part kinds. Until the part kinds install their implementation, the null
// one below answers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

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
};

class NullPartsServices : public PartsServices {
 public:
  std::optional<TextStyle> TextStyleOf(TObj&) override { return std::nullopt; }
};

using PartsSlot = platform::ServiceSlot<PartsServices, NullPartsServices>;

inline PartsServices& PartsService() { return PartsSlot::Get(); }

}  // namespace quillory
