// A machine whose picture a paced presenter shows: what the program does to
// the screen goes to the presenter, the same for every such machine.
#pragma once

#include "paced_presenter.h"
#include "platform/core/machine.h"

class PresentedMachine : public Machine {
  public:
    void WholeScreenComing() override { Presenter().WholeScreenComing(); }
    void GraphicsChanged(int /*offset*/, int /*count*/, bool /*wholeScreen*/) override {
        Presenter().Changed();
    }
    void DacChanged(int /*firstEntry*/, int /*entries*/) override { Presenter().Changed(); }

  protected:
    virtual PacedPresenter& Presenter() = 0;
};
