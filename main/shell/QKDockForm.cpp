/*
 * Keeps at most one client widget in a layout with narrow margins.
 */
#include "QKDockForm.h"

#include <QCloseEvent>
#include <QVBoxLayout>

namespace talmik7::shell {

TQKDockForm::TQKDockForm(QWidget* owner) : QWidget(owner, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(2, 2, 2, 2);
}

void TQKDockForm::SetClient(QWidget* client) {
  // Only the layout lets go of the old client; it remains this window's child until its parent is
  // changed.
  if (client_ != nullptr) layout()->removeWidget(client_);
  client_ = client;
  if (client_ != nullptr) layout()->addWidget(client_);
}

void TQKDockForm::closeEvent(QCloseEvent* e) { e->ignore(); }

}  // namespace talmik7::shell
