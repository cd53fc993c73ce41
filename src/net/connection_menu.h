#pragma once
// What the connection manager tells the main menu. The menu's component
// implements it; the manager finds it in the open scene, if there is one.
#include <string>

class ConnectionMenu {
 public:
  virtual ~ConnectionMenu() = default;
  virtual void updateConnectionUI(bool connected) = 0;
  // boolGoToPrivateMenuAfter: back to the gameplay settings of a private game.
  virtual void ShowErrorMessage(const std::string& error, bool boolGoToPrivateMenuAfter) = 0;
};
