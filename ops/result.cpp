/*
 * Settles the link state and the sequence flag first, then hands the view to the front end;
 * callers go on with the changed state.
 */
#include "ops/result.h"

#include "ops/op_context.h"

namespace trimlex {

namespace {

void Show(const OpContext& c, ResultView view) {
  // Clearing the flag means a repeated NoResponse result leaves StepsEnded unset.
  if (c.Link.LinkState == Link::NoResponse && c.Ops.AutoSequenceActive) {
    c.Ops.AutoSequenceActive = false;
    view.StepsEnded = true;
  }
  if (c.Link.LinkState == Link::Ready) {
    c.Link.LinkState = Link::Complete;
    view.LampTest = true;
  }
  c.Front.Result(view);
}

}  // namespace

void ShowResult(const OpContext& c, bool quiet) {
  Show(c, ResultView{.Quiet = quiet});
}

void ShowOperationResult(const OpContext& c, bool quiet) {
  ResultView view{.Quiet = quiet};
  // Must come before Show, which would turn Ready into Complete.
  if (c.Link.LinkState == Link::Ready) {
    c.Link.LinkState = Link::CommsError;
    view.NoResult = true;
    c.Notes.NoResultWord = true;
  }
  Show(c, view);
}

}  // namespace trimlex
