#pragma once

// What the fluid and thermal zone models share: the packed symmetric
// conductance matrix of a zone's eight corners, the look-ups in a model's
// keyword list of property names, and the table through which MODEL,
// PROPERTY and the listings reach a mode's models.

#include <memory>

#include "base/string.h"
#include "model/zone.h"
#include "model/zone_models.h"

// The start of row i of an 8 x 8 symmetric matrix packed by rows from its
// diagonal (36 values).
constexpr int PackedRowStart(int i) { return 8 * i - i * (i - 1) / 2; }

// y = M x for the first n rows and columns of the packed matrix M.
void PackedMatrixTimes(const double* matrix, const double* x, double* y, int n);

// The product for a zone of eight corners, unrolled; the same operations in
// the same order as PackedMatrixTimes.
[[gnu::always_inline]] inline void PackedMatrixTimes8(const double* matrix, const double* x, double* y) {
#pragma GCC unroll 8
  for (int i = 0; i < 8; ++i) y[i] = 0.0;
#pragma GCC unroll 8
  for (int i = 0; i < 8; ++i) {
    const double* row = matrix + PackedRowStart(i);
    double sum = row[0] * x[i];
#pragma GCC unroll 8
    for (int j = i + 1; j < 8; ++j) {
      sum += row[j - i] * x[j];
      y[j] += row[j - i] * x[i];
    }
    y[i] += sum;
  }
}

// PackedMatrixTimes for a zone of n corners, eight worked into the code that
// calls it, at that code's instruction-set level: the same bits.
[[gnu::always_inline]] inline void ZoneMatrixTimes(const double* matrix, const double* x, double* y, int n) {
  if (n == 8)
    PackedMatrixTimes8(matrix, x, y);
  else
    PackedMatrixTimes(matrix, x, y, n);
}

// The first name of the keyword list that begins with `name`, into `out`
// when given; false when none does.
bool FindKeywordPrefix(const char* keywords, const String& name, String* out);
// The 1-based position of the first name that begins with `name`; 0 for none.
int KeywordPrefixIndex(const char* keywords, const String& name);
// The value, among the properties in list order, of the name equal to `name`.
bool KeywordValue(const char* keywords, const double* properties, const String& name, double* out);
// The text with its first letter in capitals.
String UpperFirst(String text);

// The zone models of a mode as MODEL, PROPERTY and the listings see them:
// the mode's record kind (with its model descriptions, SetModel, TakeValues
// and property values) held in the zone's record of the mode (`kRecord`).
template <class Record, std::unique_ptr<ZoneRecord> Zone::*kRecord, int kCount>
class ModeModelTable : public ZoneMaterialModels {
 public:
  int Count() const override { return kCount; }
  // The model's name without its trailing blank.
  String Name(int type) const override {
    String name(Record::Description(type).name);
    name.SetLength(name.Length() - 1);
    return name;
  }
  String Keywords(int type) const override { return String(Record::Description(type).keywords); }
  int ZoneModel(const Zone& zone) const override {
    const Record* r = RecordOf(zone);
    return r ? r->modelType : 0;
  }
  void SetZoneModel(Zone& zone, int type) override {
    if (!(zone.*kRecord)) zone.*kRecord = std::make_unique<Record>();
    RecordOf(zone)->SetModel(type);
  }
  String ZoneModelName(const Zone& zone) const override { return UpperFirst(Name(ZoneModel(zone))); }
  double ZoneProperty(const Zone& zone, int slot) const override {
    const Record* r = RecordOf(zone);
    if (!r || !r->properties || slot < 0 || slot >= r->PropertyCount()) return 0.0;
    return r->properties[slot];
  }
  void SetZoneProperty(Zone& zone, int slot, double value) override {
    Record* r = RecordOf(zone);
    if (!r || slot < 0 || slot >= r->PropertyCount()) return;
    if (!r->properties) r->SetModel(r->modelType);
    r->properties[slot] = value;
    r->TakeValues();
  }

 protected:
  static Record* RecordOf(const Zone& zone) { return static_cast<Record*>((zone.*kRecord).get()); }
};
