#include "softcard/card.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "softcard/libgcrypt.h"
#include "softcard/status_word.h"

namespace softcard {
namespace {

constexpr uint8_t kMainAppletId[] = {0xF0, 'V', 'E', 'L', 'K'};
constexpr uint8_t kSecondAppletId[] = {0xF0, 'V', 'E', 'L', 'K', 'D', 'H', 0x00};
constexpr uint8_t kSelectByAppletId = 0x04;

// Header, Lc, 255 bytes and Le. Anything longer has to come in ENVELOPEs.
constexpr size_t kMaxDirectCommand = 261;
constexpr size_t kMaxEnvelopedCommand = 1024;

Bytes Answer(ByteView data, StatusWord status) {
  return Join({data, ToBigEndian(static_cast<uint16_t>(status), 2)});
}

const File& FileAt(const FileSystem& files, const Path& path) {
  const File* file = files.Find(path);
  if (file == nullptr) throw std::invalid_argument("no such file on the card");
  return *file;
}

Bytes PublicKeyToPlant(Curve curve, ByteView privateKey) {
  if (!IsPrivateKey(curve, privateKey)) throw std::invalid_argument("not a key of that curve");
  return PublicKeyOf(curve, privateKey);
}

}  // namespace

Card::Card(std::array<uint8_t, kPinSize> soPin, int capability, uint32_t memoryBytes)
    : mainApplet_(soPin, memoryBytes) {
  if (capability < kNoSecondApplet || capability > SecondApplet::kMaxCapability) {
    throw std::invalid_argument("no such capability");
  }
  if (capability != kNoSecondApplet) secondApplet_.emplace(soPin, static_cast<uint8_t>(capability));
  StartLibgcrypt();
}

void Card::Reset() {
  mainApplet_.Reset();
  if (secondApplet_) secondApplet_->Deselect();
  mainAppletSelected_ = true;
  waiting_.clear();
  envelope_.clear();
  chain_.reset();
}

Bytes Card::Exchange(std::span<const uint8_t> apdu) {
  const Bytes waiting = std::exchange(waiting_, {});
  const Bytes envelope = std::exchange(envelope_, {});
  try {
    Require(apdu.size() <= kMaxDirectCommand, StatusWord::kWrongLength);
    Command command = Command::Parse(apdu);
    if (command.Is(kIsoClass, Instruction::kGetResponse)) return GetResponse(command, waiting);

    if (command.Is(kIsoClass, Instruction::kEnvelope)) {
      command.ExpectParameters(0, 0);
      if (!command.data.empty()) {
        command.ExpectData();
        Require(envelope.size() + command.data.size() <= kMaxEnvelopedCommand,
                StatusWord::kWrongLength);
        envelope_ = Join({envelope, command.data});
        return Answer({}, StatusWord::kOk);
      }
      command.ExpectNothing();
      command = Command::Parse(envelope);
    }

    const bool carriesData = !command.data.empty();
    Bytes data = Run(std::move(command));
    if (!carriesData || data.empty()) return Answer(data, StatusWord::kOk);
    waiting_ = std::move(data);
    return Answer({}, WithCount(StatusWord::kBytesWaiting, waiting_.size()));
  } catch (const Refusal& refusal) {
    chain_.reset();
    return Answer({}, refusal.status);
  }
}

Bytes Card::GetResponse(const Command& command, const Bytes& waiting) {
  command.ExpectParameters(0, 0);
  command.ExpectLe();
  Require(!waiting.empty(), StatusWord::kConditionsNotMet);
  if (command.le < waiting.size()) {
    waiting_ = ToBytes(ByteView(waiting).subspan(command.le));
    return Answer(ByteView(waiting).first(command.le),
                  WithCount(StatusWord::kBytesWaiting, waiting_.size()));
  }
  if (command.Accepts(waiting.size())) return Answer(waiting, StatusWord::kOk);
  waiting_ = waiting;
  return Answer({}, WithCount(StatusWord::kWrongLe, waiting.size()));
}

Bytes Card::Run(Command command) {
  // Any other command abandons an open chain, so that a host can recover from a broken one.
  if (chain_ && command.Continues(*chain_)) command.carried = std::move(chain_->carried);
  chain_.reset();

  if (command.Is(kIsoClass, Instruction::kSelect) && command.p1 == kSelectByAppletId) {
    return SelectApplet(command);
  }
  Bytes data = mainAppletSelected_ ? mainApplet_.Process(command) : secondApplet_->Process(command);
  if (command.more) chain_ = std::move(command);
  return data;
}

Bytes Card::SelectApplet(const Command& command) {
  command.ExpectParameters(kSelectByAppletId, 0);
  command.ExpectData();
  const bool isMain = std::ranges::equal(command.data, kMainAppletId);
  const bool isSecond = secondApplet_ && std::ranges::equal(command.data, kSecondAppletId);
  Require(isMain || isSecond, StatusWord::kFileNotFound);
  mainApplet_.Deselect();
  if (secondApplet_) secondApplet_->Deselect();
  mainAppletSelected_ = isMain;
  return {};
}

bool Card::Exists(const Path& path) const { return mainApplet_.Files().Find(path) != nullptr; }

Bytes Card::Content(const Path& path) const {
  const File& file = FileAt(mainApplet_.Files(), path);
  if (const auto* transparent = file.As<TransparentFile>()) return transparent->content;
  if (const auto* rules = file.As<RulesFile>()) return rules->Content();
  throw std::invalid_argument("not a transparent file");
}

std::vector<Bytes> Card::Records(const Path& path) const {
  const File& file = FileAt(mainApplet_.Files(), path);
  if (const auto* records = file.As<RecordFile>()) return records->records;
  const auto* rules = file.As<RulesFile>();
  if (rules == nullptr) throw std::invalid_argument("not a record file");
  std::vector<Bytes> records;
  for (const auto& [number, rule] : rules->rules) records.push_back(rule);
  return records;
}

std::vector<uint16_t> Card::Children(const Path& path) const {
  if (!FileAt(mainApplet_.Files(), path).As<Directory>())
    throw std::invalid_argument("not a directory");
  return mainApplet_.Files().Children(path);
}

uint32_t Card::FreeMemory() const { return mainApplet_.Files().FreeMemory(); }

bool Card::MainAppletSelected() const { return mainAppletSelected_; }

bool Card::SecondAppletHasKeyPair(uint8_t number) const {
  return secondApplet_ && secondApplet_->HasKeyPair(number);
}

bool Card::SecondAppletHasSecretKey(uint8_t number) const {
  return secondApplet_ && secondApplet_->HasSecretKey(number);
}

bool Card::SecondAppletHasFinger(uint8_t finger) const {
  return secondApplet_ && secondApplet_->HasFinger(finger);
}

void Card::PlantDirectory(const Path& path) { Plant(path, Directory{}); }

void Card::PlantFile(const Path& path, Bytes content) {
  Plant(path, TransparentFile{std::move(content)});
}

void Card::PlantRecords(const Path& path, std::vector<Bytes> records) {
  size_t recordSize = records.empty() ? RecordFile::kMaxRecordSize : 1;
  for (const Bytes& record : records) recordSize = std::max(recordSize, record.size());
  if (recordSize > RecordFile::kMaxRecordSize) throw std::invalid_argument("record too long");
  const size_t maxRecords = records.size();
  Plant(path, RecordFile{.cyclic = false,
                         .recordSize = recordSize,
                         .maxRecords = maxRecords,
                         .records = std::move(records)});
}

Bytes Card::PlantKeyPair(const Path& path, uint8_t reference, Curve curve, Bytes privateKey) {
  KeyFile key = KeyFile::OnCurve(curve, reference);
  key.publicKey = PublicKeyToPlant(curve, privateKey);
  key.secret = std::move(privateKey);
  Plant(path, key);
  return key.publicKey;
}

Bytes Card::PlantSecondAppletKeyPair(uint8_t number, Curve curve, Bytes privateKey) {
  if (!secondApplet_) throw std::invalid_argument("the card has no second applet");
  Bytes publicKey = PublicKeyToPlant(curve, privateKey);
  secondApplet_->StoreKeyPair(number, curve, std::move(privateKey));
  return publicKey;
}

void Card::Remove(const Path& path) {
  if (path.empty()) throw std::invalid_argument("the master file stays");
  mainApplet_.Files().Remove(path);
}

void Card::SetFreeMemory(uint32_t bytes) { mainApplet_.Files().SetFreeMemory(bytes); }

void Card::Plant(const Path& path, FileBody body) {
  Remove(path);
  const File* parent = mainApplet_.Files().Find(ParentOf(path));
  if (parent == nullptr || !parent->As<Directory>()) PlantDirectory(ParentOf(path));
  mainApplet_.Files().Add(path, {.access = AccessRules::OpenToAll(), .body = std::move(body)});
}

}  // namespace softcard
