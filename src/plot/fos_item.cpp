/*
 * Shows the factor of safety in the view's legend and in listings, or a line saying that it is not
 * available. The model's fosKnown setting is read again at each call, so name, legend and listing
 * follow the model's present state, and both outputs format the number through the same helper.
 */
#include "plot/fos_item.h"

#include "base/stream.h"
#include "model/model.h"
#include "model/model_settings.h"
#include "view/model_view.h"

namespace {

String FosText(const ModelSettings& settings) { return DoubleToString(settings.fos, 2, 3, 0); }

}  // namespace

String FosPlotItem::DisplayName() const { return TheModel().Settings().fosKnown ? " FoS " : " "; }

void FosPlotItem::Draw(int32_t changeMask) {
  DrawLegend(changeMask);
  const ModelSettings& settings = TheModel().Settings();
  if (settings.fosKnown)
    LegendText(String(" FoS value is : ") + FosText(settings));
  else
    LegendText("*** FoS value not available ");
}

void FosPlotItem::List(TextOStream& out) {
  PlotItemBase::List(out);
  const ModelSettings& settings = TheModel().Settings();
  if (settings.fosKnown)
    out << "FoS value is : " << FosText(settings).str() << "\n";
  else
    out << "*** FoS value not available \n";
}

namespace {

// The menu offers the item only once a factor of safety is known.
class FosType : public PlotItemTypeOf<FosPlotItem> {
 public:
  using PlotItemTypeOf::PlotItemTypeOf;
  // Returns null while no factor is known, so no item is made.
  PlotItem* CreateFromMenu(int32_t id, ViewPort& view) override {
    return ModelOf(view).Settings().fosKnown ? PlotItemTypeOf::CreateFromMenu(id, view) : nullptr;
  }
};

}  // namespace

void InstallFosItem() { static FosType fos(56, "fos", 4651); }
