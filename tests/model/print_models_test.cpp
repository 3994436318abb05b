/*
 * Checks the text that PRINT MODEL writes by feeding words to a command interpreter and comparing
 * what reaches a fake device with literal listings. The fixture's Print helper builds the command,
 * calls PrintModels with the fixture's two mode lists and hands back the captured output. The
 * tests cover the plain list, the property names and the state names, first for mechanical models
 * alone and then with fluid and thermal lists attached. Comparisons are mostly exact, so column
 * widths and blank lines count too.
 */
#include "model/print_models.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/interp_fixture.h"

namespace {

class PrintModelsTest : public ::testing::Test {
 protected:
  FakeDevice device;
  MacroTable macros;
  CommandType interp{0, &macros, true, &device};

  // The lists of the configured fluid and thermal modes; none by default.
  const MaterialModelList* fluid = nullptr;
  // Neither list is owned here: a test points these at its own objects, which must outlive its
  // Print calls.
  const MaterialModelList* thermal = nullptr;

  // Runs PRINT MODEL with the words after "model"; answers the listing.
  std::string Print(std::vector<const char*> words) {
    // Lets one test call Print repeatedly without words left from the call before.
    interp.ClearTokens();
    interp.AddToken(String("print"));
    interp.AddToken(String("model"));
    for (const char* w : words) interp.AddToken(String(w));
    // Index 2 is the first word after "print model"; tests read the index afterwards to see
    // whether that word was consumed.
    interp.TokenIndex() = 2;
    EXPECT_EQ(PrintModels(interp, fluid, thermal), 0);
    return device.Take();
  }
};

// Names are right-aligned to 25 columns before the colon, as in 8 blanks plus the 17 letters of
// "Elastic Isotropic".
const char* const kModelLines =
    "               Null Model:  Type =   1   Version =   1\n"
    "        Elastic Isotropic:  Type =   2   Version =   1\n"
    "             Mohr-Coulomb:  Type =   3   Version =   1\n"
    "          Viscous Maxwell:  Type =   4   Version =   1\n";

TEST_F(PrintModelsTest, ListsTheAvailableModels) {
  std::string expected = std::string("Constitutive Models Available\n-----------------------------\n") + kModelLines;
  EXPECT_EQ(Print({}), expected);
  EXPECT_EQ(Print({"list"}), expected);
  // A word that is no choice of this listing stays for the next PRINT item.
  EXPECT_EQ(Print({"zone"}), expected);
  EXPECT_EQ(interp.TokenIndex(), 2);
  EXPECT_EQ(Print({"l"}), expected);
  // The abbreviation "l" was taken as "list", so the index moved from 2 to 3.
  EXPECT_EQ(interp.TokenIndex(), 3);
}

TEST_F(PrintModelsTest, ListsPropertyNames) {
  // Each name follows its own blank after these 21, so a model without properties still gets a
  // line of blanks alone.
  const std::string blanks(21, ' ');
  std::string expected =
      "Constitutive Model Properties\n-----------------------------\n"
      "               Null Model:  Type =   1   Version =   1\n" +
      blanks + "\n" + "        Elastic Isotropic:  Type =   2   Version =   1\n" + blanks + " bulk shear\n" +
      "             Mohr-Coulomb:  Type =   3   Version =   1\n" + blanks +
      " bulk shear cohesion friction dilation tension\n" + "          Viscous Maxwell:  Type =   4   Version =   1\n" +
      blanks + " bulk shear viscosity\n";
  EXPECT_EQ(Print({"properties"}), expected);
  EXPECT_EQ(Print({"P"}), expected);
}

TEST_F(PrintModelsTest, ListsStateNames) {
  const std::string blanks(21, ' ');
  std::string expected =
      "Mechanical Constitutive Model States\n------------------------------------\n"
      "               Null Model:  Type =   1   Version =   1\n" +
      blanks + "\n" + "        Elastic Isotropic:  Type =   2   Version =   1\n" + blanks + "\n" +
      "             Mohr-Coulomb:  Type =   3   Version =   1\n" + blanks +
      " shear-now tension-now shear-past tension-past\n" + "          Viscous Maxwell:  Type =   4   Version =   1\n" +
      blanks + "\n";
  EXPECT_EQ(Print({"states"}), expected);
}

// A coupled mode's material models with long keyword lists.
class FakeMaterials : public MaterialModelList {
 public:
  // The two vectors run in parallel: entry i of each describes type i, so they need equal lengths.
  FakeMaterials(std::vector<std::string> names, std::vector<std::string> keywords)
      : names_(std::move(names)), keywords_(std::move(keywords)) {}
  int Count() const override { return static_cast<int>(names_.size()); }
  String Name(int type) const override { return String(names_[static_cast<size_t>(type)]); }
  String Keywords(int type) const override { return String(keywords_[static_cast<size_t>(type)]); }

 private:
  std::vector<std::string> names_, keywords_;
};

TEST_F(PrintModelsTest, ListsTheModelsOfConfiguredModes) {
  // Twelve 9-letter keywords: lines break before reaching 78 characters.
  std::string longList;
  for (int i = 0; i < 12; ++i) longList += "keyword_" + std::string(1, static_cast<char>('a' + i)) + " ";
  FakeMaterials fluidModels({"fl_null", "fl_isotropic"}, {"", "permeability porosity " + longList});
  FakeMaterials thermalModels({"th_null"}, {""});
  fluid = &fluidModels;
  thermal = &thermalModels;

  std::string list = Print({});
  EXPECT_EQ(list, std::string("Constitutive Models Available\n-----------------------------\n") + kModelLines +
                      "                  fl_null:\n"
                      "             fl_isotropic:\n"
                      "                  th_null:\n");

  std::string props = Print({"properties"});
  std::string tail = props.substr(props.find("                  fl_null:"));
  // The first keyword line is 2 + 21 + 5 * 10 = 73 characters; keyword_f would make it 83, so it
  // starts the next line. Models with empty keywords get no second line.
  EXPECT_EQ(tail,
            "                  fl_null:\n"
            "             fl_isotropic:\n"
            "  permeability porosity keyword_a keyword_b keyword_c keyword_d keyword_e\n"
            "  keyword_f keyword_g keyword_h keyword_i keyword_j keyword_k keyword_l\n"
            "                  th_null:\n");

  // The states listing is about mechanical models only.
  std::string states = Print({"states"});
  // Both lists are still attached here, so their absence comes from the "states" choice.
  EXPECT_EQ(states.find("fl_"), std::string::npos);
  EXPECT_EQ(states.find("th_"), std::string::npos);
}

}  // namespace
