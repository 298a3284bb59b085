// KD10 configuration: five reply forms told apart by length, identification and model; the
// form decides the write, the checks and the download that follows.
#include "families/kd10/config.h"

#include <optional>

#include "families/families.h"
#include "families/family_config.h"

namespace datrel {
namespace {

using namespace item;
using namespace write_field;

// ---- replies ----

enum class Form { A, B, C, D, E, Ignored };

constexpr int kAnyModel = -1;

struct ReplyForm {
  std::size_t length;
  Form form;
  int model = kAnyModel;                 // the reply's model byte
  bool afterLongIdentification = false;  // only after a 47-byte identification reply
  int variant = 0;                       // the DownloadVariant the form sets; 0: unchanged
  bool sampledType = false;              // the logger is of kKd10SampledType from here on
  std::optional<ConfigFamily> pane{};    // another family's pane shows the reply
};

// The first row that fits the reply decides its form.
const ReplyForm kForms[] = {
    {.length = 71,
     .form = Form::A,
     .model = 13,
     .afterLongIdentification = true,
     .variant = kVariantA},
    {.length = 72,
     .form = Form::B,
     .model = 2,
     .afterLongIdentification = true,
     .variant = kVariantB},
    {.length = 100,
     .form = Form::D,
     .model = 13,
     .afterLongIdentification = true,
     .variant = kVariantD},
    {.length = 100, .form = Form::D, .sampledType = true},
    {.length = 101,
     .form = Form::E,
     .model = 13,
     .afterLongIdentification = true,
     .variant = kVariantE},
    {.length = 74, .form = Form::C, .sampledType = true},
    {.length = 71, .form = Form::C, .model = 22, .pane = ConfigFamily::PV260},
    {.length = 72, .form = Form::C, .model = 22, .pane = ConfigFamily::PV260},
    {.length = 71, .form = Form::C},
    {.length = 72, .form = Form::C},
    {.length = 76, .form = Form::Ignored},
};

// Every form carries the head and the fields from the log interval to the unit; forms B and E
// the sampling interval before them, and form C once a reply of the logger carried it or
// where the sampled type adds the model's last two characters; forms D and E the start mode
// and the adjustment words after them.
void DecodeForm(const ReplyReader& r, Form form, int loggerType, LoggerConfig& c,
                LogDataSet& data) {
  DecodeHead(r, 6, c);
  std::size_t s = 47;
  if (form == Form::C && loggerType == kKd10SampledType) {
    r.Bytes(47, c.ModelText.data() + 6, 2);  // model characters 7 and 8
    c.HasSamplingField = true;
    r.U8(49, c.SamplingInterval);
    s = 50;
  } else if (form == Form::B || form == Form::E || (form == Form::C && c.HasSamplingField)) {
    r.U8(47, c.SamplingInterval);
    s = 48;
  }
  r.U32(s, c.LogInterval);
  r.U32(s + 4, c.LogCount);
  r.S32Div(s + 8, 10, c.Capacity);
  for (std::size_t i = 0; i < 3; ++i) r.S16Scaled(s + 12 + 2 * i, 10.0f, c.Offset[i]);
  if (r.U8(s + 18, c.TemperatureUnit)) FahrenheitChannelZero(c, data);
  if (form == Form::D || form == Form::E) {
    r.U8(s + 19, c.StartMode);
    r.S32(s + 20, c.StartParam);
    for (std::size_t i = 0; i < kAdjustWords; ++i) r.U16(s + 24 + 2 * i, c.AdjustTable[i]);
  }
}

const ReplyForm* FormOf(const ReplyReader& r, std::uint8_t model, const ConfigDecodeInput& input) {
  for (const ReplyForm& form : kForms) {
    if (form.length != r.size()) continue;
    if (form.model != kAnyModel && form.model != model) continue;
    if (form.afterLongIdentification && input.replyLength != 47) continue;
    return &form;
  }
  return nullptr;
}

ConfigReplyStatus Decode(const ReplyReader& r, const ConfigDecodeInput& input, LoggerConfig& c,
                         LogDataSet& data, ConfigDecodeResult& result) {
  std::uint8_t model = 0;
  if (!r.U8(kModelOffset, model)) return ConfigReplyStatus::WrongLength;
  const ReplyForm* form = FormOf(r, model, input);
  if (form == nullptr) return ConfigReplyStatus::WrongLength;
  if (form->form == Form::Ignored) return ConfigReplyStatus::Ignored;
  if (form->variant != 0) c.DownloadVariant = form->variant;
  if (form->sampledType) {
    result.loggerType = kKd10SampledType;
    c.HasSamplingField = true;
  }
  result.otherPane = form->pane;
  DecodeForm(r, form->form, result.loggerType, c, data);
  return ConfigReplyStatus::Decoded;
}

// ---- the Write, its checks and the pane, by the form the logger answered with ----

constexpr WriteField kFormB[] = {
    kSamplingByte, kLogInterval32, Off10(0), Off10(1), Off10(2), kUnitByte};
constexpr WriteField kFormsDA[] = {
    kLogInterval32, Off10(0), Off10(1), Off10(2), kUnitByte, kStartModeByte, kStartParam32};
constexpr WriteField kFormE[] = {
    kSamplingByte, kLogInterval32, Off10(0), Off10(1), Off10(2), kUnitByte, kStartModeByte,
    kStartParam32};

bool RecordUnder10(const LoggerConfig& c, const ValidationContext&, std::size_t) {
  return Outside(LogIntervalOf(c), 10u, 86400u);
}
bool SampledLogUnderSampling(const LoggerConfig& c, const ValidationContext&, std::size_t) {
  return c.HasSamplingField && LogIntervalOf(c) < SamplingOf(c);
}

const Rule kSampledChecks[] = {
    {[](auto& c, auto&, auto) { return Outside(SamplingOf(c), 1u, 240u); }, kSamplingListText},
    {[](auto& c, auto&, auto) { return Outside(LogIntervalOf(c), 2u, 86400u); },
     "\r\n%d. The Record interval is invalid, and it must be in [2,86400]."},
    {[](auto& c, auto&, auto) { return LogIntervalOf(c) < SamplingOf(c); },
     "\r\n%d. Invalid configuration. The Log interval must be more than that of Sampling "
     "interval."},
};
// Forms D and A show the interval failure under the heading; check 2 stays alone.
const Rule kHeadedChecks[] = {
    {RecordUnder10, "\r\n%d. The Record interval is invalid, and it must be in [10,86400].", 1, -1,
     true},
    {SampledLogUnderSampling, kLogOverSamplingText},
};
const Rule kFormCChecks[] = {
    {RecordUnder10, "%d. The Record interval is invalid, and it must be in [10,86400]."},
    {SampledLogUnderSampling, kLogOverSamplingText},
};

struct Kd10Variant {
  int code = 0;         // the DownloadVariant
  WriteFields write{};  // empty: the form C write
  CheckPlan checks{};
  bool showsSampling = false;
};

const Kd10Variant kVariants[] = {
    {.code = kVariantB,
     .write = kFormB,
     .checks = {Style::List, {kSampledChecks}},
     .showsSampling = true},
    {.code = kVariantD, .write = kFormsDA, .checks = {Style::First, {kHeadedChecks}}},
    {.code = kVariantA, .write = kFormsDA, .checks = {Style::First, {kHeadedChecks}}},
    {.code = kVariantE,
     .write = kFormE,
     .checks = {Style::List, {kSampledChecks}},
     .showsSampling = true},
};
// Loggers that answered in form C.
const Kd10Variant kFormC{.checks = {Style::First, {kFormCChecks}}};

const Kd10Variant& VariantOf(const LoggerConfig& config) {
  return RowOf(kVariants, config.DownloadVariant, kFormC);
}

WriteLayout Write(const LoggerConfig& config, const WriteContext& context) {
  WriteFields fields = VariantOf(config).write;
  if (fields.empty()) {
    // Form E less the sampling byte when the reply had none, and less the start fields on the
    // sampled type.
    fields = kFormE;
    if (!config.HasSamplingField) fields = fields.subspan(1);
    if (context.loggerType == kKd10SampledType) fields = fields.first(fields.size() - 2);
  }
  return {WriteHead::Name, {fields}};
}

CheckPlan Checks(const LoggerConfig& config) { return VariantOf(config).checks; }

// Forms B and E check [2,86400], the others [10,86400].
double LowestLogInterval(const LoggerConfig& config) { return VariantOf(config).showsSampling ? 2 : 10; }

const WriteRules kWriteRules{
    .layout = Write,
    .lowestLogIntervalOf = LowestLogInterval,
    .checks = Checks,
    .sync = kSureSynchronizePlan,
};

void ApplyRules(PaneModel& pane, const LoggerConfig& cfg, const PaneContext& ctx) {
  SetHidden(pane, kSampling, !VariantOf(cfg).showsSampling);
  ShowOffsets(pane, ctx.channelCount == 1 ? 1 : 2, 2);
}

const PaneTraits kPane{
    .paneId = 167,
    .typeText = "Data Logger",
    .newTooltips = true,
    .syncTime = true,
    .layout = {{"A.System",
                Join({Ids({kName}), Ids({kSerial, kType, kModel}, kReadOnly), Ids({kTempUnit})})},
               {"B.Sampling", Ids({kSampling, kLogging})},
               {"C.Storage", Ids({kLogs, kTotal}, kReadOnly)},
               {"D.Offset", Ids({151, 152})}},
    .modelChars = 8,
    .offsets = FixedFormat{2, 1},
    .applyRules = ApplyRules,
};

}  // namespace

const FamilyConfig kKd10Config{
    .decode = Decode,
    .write = &kWriteRules,
    .pane = &kPane,
};

}  // namespace datrel
