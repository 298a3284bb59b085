#include "export/report_page.h"

#include "views/channel_name.h"
#include "views/figure_text.h"

namespace datrel::report {

Rgb ChannelRgb(std::size_t channel) {
  const ChannelRgba c = ChannelColorOf(channel);
  return {c.red / 255.0, c.green / 255.0, c.blue / 255.0};
}

std::string WinAnsiOf(std::string_view utf8) {
  std::string out;
  Utf8ToWinAnsi(utf8, out);
  return out;
}

std::string ValueText(double value, int decimals) { return WinAnsiOf(FigureText(value, decimals)); }

void Footer(PageWriter& page, const Fonts& fonts, const std::string& fileName, std::size_t number,
            std::size_t pages) {
  page.Line(kLeft, kFooterBaseline + 10, kRight, kFooterBaseline + 10, 0.4, kRuleGrey);
  const Font font{fonts.regular, 7.5};
  const std::string pageText = "Page " + std::to_string(number) + " of " + std::to_string(pages);
  page.Text(kLeft, kFooterBaseline, fileName, font, Align::Left, (kRight - kLeft) * 0.75, kGrey);
  page.Text(kRight, kFooterBaseline, pageText, font, Align::Right, 0, kGrey);
}

}  // namespace datrel::report
