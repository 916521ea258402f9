#pragma once

#include <QString>

// The COM port on which an instrument last answered, kept in the user's settings from one run
// to the next (~/.config/<organisation>/<application>.conf, as the program names itself).
class TRememberedPort {
  public:
    // 0 when no port is kept, or what is kept is no COM number.
    int Load() const;
    void Save(int comNumber) const;

  private:
    static QString SettingsFile();
};
