#pragma once
// The single-instance guard of the graphical programs. It is built from the
// name of a system-wide lock but takes no lock and holds nothing: every
// instance of a program may run, so the query always answers false.
class LimitSingleInstance {
public:
  explicit LimitSingleInstance(const char* name);

  bool isAnotherInstanceRunning() const;
};
