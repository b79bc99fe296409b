// News of the dyno and its runs, for whoever cares: any number of listeners
// connect to its signals. Requests travel through the pure-virtual
// interfaces (TRunLoopHost, TMakeRunHost); what has happened is announced
// here, so no part forwards it to another on the way.
#pragma once

#include <QObject>
#include <string>

namespace talmik7::runloop {

class TRunNews : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

 signals:
  // A run file has just been written whole under `path` (a pull saved, or
  // one that an interrupted save left aside and that was named again).
  void RunSaved(const std::string& path);
  // The dyno stopped answering, or answers again after that.
  void LinkLost();
  void LinkBack();
  // A source that answered when the pull began stopped answering during it;
  // the pull goes on without it. Told once per source and pull.
  void SourceDropped(const std::string& name);
};

}  // namespace talmik7::runloop
