// The titles of the gauge template the program ships. The template holds them
// in English; the panel shows them in the language in use, and again in the
// new language when the operator changes it. A template of the operator's
// own keeps the titles the operator gave it.
#pragma once

#include <string>

namespace talmik7::gaugepanel {

class TMakeRunPanel;

// The gauge template the program ships, as found beside the program or in the
// data folders; empty when there is none.
std::string ShippedTemplatePath();
// Whether `path` is that template.
bool IsShippedTemplate(const std::string& path);

// A title of the shipped template in the language in use: the title as it
// is in any language of the string table, with or without a unit in
// brackets before or after it ("(kW) Power", "Leistung (kW)"). Any other text
// is returned as it is.
std::string TranslatedTemplateTitle(const std::string& title);

// Every title on the panel's gauges (labels, dial, bar and trend titles, the
// trend's line legends) in the language in use, where it is one of the
// shipped template's.
void TranslateTemplateTitles(TMakeRunPanel& panel);

}  // namespace talmik7::gaugepanel
