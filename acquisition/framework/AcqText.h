// The texts the acquisition library shows: asked from the program's text
// callback by string id, the English text when none is set.
#pragma once

#include <QString>
#include <string>
#include <vector>

#include "StrCallBack.h"

namespace talmik7 {

// The program's text callback (null: none); set through the library's
// export, read on the GUI thread.
void SetAcqTextCallback(TStrCallBack callback);
TStrCallBack AcqTextCallback();

std::string AcqText(int id, const char* english);
// The same text for a widget.
QString AcqQText(int id, const char* english);

// The text with each "%s" replaced by the next of `values`, in order.
std::string FillText(const std::string& text, const std::vector<std::string>& values);

// Shows an error the operator need not answer: from any thread, with the
// texts looked up on the program's GUI thread when there is one.
void ReportAcqError(int id, const char* english, std::vector<std::string> values, int captionId,
                    const char* captionEnglish);

}  // namespace talmik7
