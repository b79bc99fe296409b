// A tree over a temporary folder that stands for the only drive, with run
// files built byte by byte.
#pragma once

#include <gtest/gtest.h>

#include <QImage>
#include <QStringList>
#include <memory>
#include <string>

#include "TempDir.h"
#include "runfiles/QKTreeView.h"

namespace talmik7::test {

class TreeTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite();
  void SetUp() override;
  void TearDown() override;

  // A new tree whose only drive is the temporary folder.
  void MakeTree(bool runFilesOnly = true);
  TTreeNode* Drive() const;
  std::string P(const std::string& rel) const { return dir_.Path() + "/" + rel; }
  void Mkdir(const std::string& rel) const;
  void RunFile(const std::string& rel, const std::string& title = "Test run", const std::string& code = "RO") const;
  void TextFile(const std::string& rel) const;
  void SetModified(const std::string& rel, long seconds) const;
  static QStringList Labels(const TTreeNode* node);
  static TTreeNode* ChildNamed(const TTreeNode* node, const QString& label);
  QImage Grab() const;

  TempDir dir_;
  std::unique_ptr<TQKTreeView> tree_;
};

}  // namespace talmik7::test
