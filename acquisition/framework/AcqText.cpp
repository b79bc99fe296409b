#include "framework/AcqText.h"

#include <QCoreApplication>
#include <QThread>
#include <utility>

#include "ThreadHandOver.h"
#include "UserPrompt.h"
#include "dyno/LibraryState.h"

namespace talmik7 {

std::string AcqText(int id, const char* english) {
  TStrCallBack callback = State().textCallback;
  const char* text = callback != nullptr ? callback(id) : nullptr;
  return text != nullptr && *text != '\0' ? text : english;
}

std::string FillText(const std::string& text, const std::vector<std::string>& values) {
  std::string out;
  std::size_t next = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == 's' && next < values.size()) {
      out += values[next++];
      ++i;
      continue;
    }
    out += text[i];
  }
  return out;
}

void ReportAcqError(int id, const char* english, std::vector<std::string> values, int captionId,
                    const char* captionEnglish) {
  auto report = [=] {
    platform::HandOverReceived();
    platform::ReportError(FillText(AcqText(id, english), values), AcqText(captionId, captionEnglish));
  };
  QCoreApplication* app = QCoreApplication::instance();
  // The text callback is the GUI thread's. The queued call goes through
  // Qt's event queue, which the thread checker does not see: the report's
  // texts are told to it as handed over (platform/ThreadHandOver.h), and
  // moved into the call, not copied after the mark.
  if (app != nullptr && QThread::currentThread() != app->thread()) {
    platform::HandOverSent(report);
    QMetaObject::invokeMethod(app, std::move(report), Qt::QueuedConnection);
  } else {
    report();
  }
}

}  // namespace talmik7
