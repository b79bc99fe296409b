// The class library's message dialog: a box whose caption and icon follow
// its type ("Warning", "Error", "Information", "Confirm"), shown through the
// platform's prompt layer.
#pragma once

#include <string>

namespace talmik7::vcl {

enum class TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation };

// `buttons` are the prompt layer's MB_ button flags; returns its answer.
int MessageDlg(const std::string& text, TMsgDlgType type, unsigned buttons);

}  // namespace talmik7::vcl
