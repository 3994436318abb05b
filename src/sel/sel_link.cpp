#include "sel/sel_link.h"

#include "model/range_model.h"
#include "sel/sel_node.h"

SELLink::SELLink(int32_t kind, int32_t id, SELNd* source) : LocatedObject(kSELLink), source_(source), id_(id) {
  SetTypeCode(static_cast<uint32_t>(kind));
  if (source_) source_->SetLink(this);
}

SELLink::SELLink(int32_t kind) : LocatedObject(kSELLink) { SetTypeCode(static_cast<uint32_t>(kind)); }

SELLink::~SELLink() {
  if (source_ && source_->Link() == this) source_->SetLink(nullptr);
}

void SELLink::GetPosition(double out[3]) const {
  const Vec3 p = source_ ? source_->CurrentPos() : Vec3{};
  out[0] = p.x;
  out[1] = p.y;
  out[2] = p.z;
}

bool SELLink::RangeAnswer(const RangeElement& element, const double*, bool* inside) const {
  switch (element.Kind()) {
    case IdRangeElement::kKind:
    case CidRangeElement::kKind:
      *inside = static_cast<const IntervalRangeElement&>(element).Contains(id_);
      return true;
    default:
      if (source_) return source_->ElementsAnswer(element, inside);
      *inside = false;
      return element.Kind() == GroupRangeElement::kKind || element.Kind() == SELTypeRangeElement::kKind ||
             element.Kind() == SELIdRangeElement::kKind;
  }
}
