// The controls of the fingerprint dialog: their ids, places, pictures and fixed texts.
#pragma once

#include "platform/window.h"

namespace tolven::TolvenBioGui {

inline constexpr WindowSkin kWindow = {
    .dialogTemplate = 5131, .icon = 5128, .title = "TOLVEN Bio", .size = {800, 600}};

inline constexpr PlacedPicture kBackground = {5242, {0, 0}};
inline constexpr PlacedPicture kHands = {5244, {63, 148}};
inline constexpr PlacedPicture kFingerChosenPicture = {5239, {306, 162}};
inline constexpr PlacedPicture kNoFingerPicture = {5240, {306, 162}};
inline constexpr PlacedPicture kLoginHeader = {5228, {150, 10}};

inline constexpr Size kRound = {27, 27};
inline constexpr ButtonSkin kNext = {5300, 5213, {{759, 552}, kRound}, "Далее", true};
inline constexpr ButtonSkin kBack = {5303, 5219, {{17, 552}, kRound}, "Назад", true};
inline constexpr ButtonSkin kExit = {5304, 5220, {{764, 12}, kRound}, "Выход", true};
inline constexpr ButtonSkin kScannerButton = {
    5013, 5234, {{306, 162}, {189, 142}}, "Авторизация по отпечатку пальца"};
inline constexpr ButtonSkin kDotButton = {5001, 5229, {{42, 386}, {1, 1}}, ""};

// A finger's tooltip is also its name.
struct FingerButton : ButtonSkin {
  uint8_t finger;
};

inline constexpr Size kFingertip = {51, 51};
inline constexpr FingerButton kFingerButtons[] = {
    {{5003, 5207, {{63, 247}, kFingertip}, "Мизинец левой руки"}, 5},
    {{5004, 5206, {{106, 183}, kFingertip}, "Безымянный палец левой руки"}, 4},
    {{5005, 5205, {{166, 148}, kFingertip}, "Средний палец левой руки"}, 3},
    {{5006, 5204, {{226, 154}, kFingertip}, "Указательный палец левой руки"}, 2},
    {{5007, 5203, {{330, 251}, kFingertip}, "Большой палец левой руки"}, 1},
    {{5008, 5208, {{419, 251}, kFingertip}, "Большой палец правой руки"}, 6},
    {{5009, 5209, {{523, 155}, kFingertip}, "Указательный палец правой руки"}, 7},
    {{5010, 5210, {{582, 152}, kFingertip}, "Средний палец правой руки"}, 8},
    {{5011, 5211, {{641, 186}, kFingertip}, "Безымянный палец правой руки"}, 9},
    {{5012, 5212, {{685, 252}, kFingertip}, "Мизинец правой руки"}, 10},
};

inline constexpr Font kLarge = {"Arial", 20};
inline constexpr Font kSmall = {"Arial", 14};
inline constexpr Colour kWhite = {255, 255, 255};
inline constexpr Colour kOrange = {253, 127, 62};

inline constexpr LabelSkin kStatusLine = {
    5301, {{75, 555}, {650, 48}}, kLarge, kWhite, Alignment::kCentre};
inline constexpr LabelSkin kFingerName = {
    5305, {{285, 308}, {230, 40}}, kSmall, kOrange, Alignment::kCentre};
inline constexpr LabelSkin kBackLabel = {
    5002, {{10, 515}, {230, 20}}, kSmall, kOrange, Alignment::kLeft};
inline constexpr LabelSkin kNextLabel = {
    5015, {{560, 515}, {230, 20}}, kSmall, kOrange, Alignment::kRight};

inline constexpr EditSkin kPinEdit = {.id = 5014,
                                      .area = {{316, 119}, {169, 15}},
                                      .font = kSmall,
                                      .colour = kWhite,
                                      .frameCorner = {312, 116},
                                      .frame = 5235,
                                      .focusFrame = 5214,
                                      .disabledFrame = 5237,
                                      .brush = 5230,
                                      .disabledBrush = 5236};

}  // namespace tolven::TolvenBioGui
