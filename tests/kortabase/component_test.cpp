// The WorkingDB component created by class id through the class registry, used as the program uses it.
#include "temp_database.h"

#include "com/dispatch.h"
#include "com/ptr.h"
#include "com/registry.h"
#include "kortabase/working_db.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include "support/BuildPaths.h"
#include <climits>
#include <cstdlib>

using namespace kortabase_test;

namespace {

class ComponentTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("VARNOLUX_COM_REGISTRY", folder.File("classes.ini").c_str(), 1);
        // Self-registration, as the installer runs it.
        void* lib = dlopen(test_support::TargetFile("Kortabase").c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(lib, nullptr) << dlerror();
        auto reg = reinterpret_cast<DllRegisterServerFn>(dlsym(lib, "DllRegisterServer"));
        ASSERT_NE(reg, nullptr);
        ASSERT_EQ(reg(), S_OK);
        dlclose(lib);
        ASSERT_EQ(db.CreateInstance(CLSID_WorkingDB, nullptr, CLSCTX_ALL), S_OK)
            << com::TakeErrorInfo(E_FAIL);
        ASSERT_EQ(OleRun(db.GetInterfacePtr()), S_OK);
    }
    void TearDown() override { unsetenv("VARNOLUX_COM_REGISTRY"); }

    int32_t Open(const std::string& file) {
        _bstr_t p(file);
        return db->Open_Database(p.InOut(), err.InOut());
    }

    int32_t StoreVehicle(int32_t cid, int32_t style, int defects, int32_t repairType, int32_t zone) {
        int32_t state = 0, color = 3, nRep = defects, nNon = 0, finish = 0, options = 0, booth = 0, id = 0,
                archive = 4096;
        VARIANT_BOOL rerun = VARIANT_FALSE;
        EXPECT_EQ(db->Store_Vehicle(&cid, &state, &color, &nRep, &nNon, &finish, &options, &style, &booth,
                                    &rerun, &id, &archive, err.InOut()),
                  0)
            << err.str();
        for (int n = 0; n < defects; ++n) {
            double area = 2.5 * 4.0, x = n, y = 2.0 * n, z = 3.0 * n, i = 0, j = 0, k = 1, mx = 99999.0,
                   my = 99999.0, mz = 99999.0;
            EXPECT_EQ(db->Store_Defect(&id, &repairType, &area, &zone, &x, &y, &z, &i, &j, &k, &mx, &my, &mz,
                                       err.InOut()),
                      0);
        }
        EXPECT_EQ(db->Commit_Defects(err.InOut()), 0) << err.str();
        return id;
    }

    TempFolder folder;
    std::string path = NewDatabase(folder);
    _com_ptr_t<_WorkingDB> db;
    _bstr_t err{"no error"};
};

TEST_F(ComponentTest, StoresLooksUpNavigatesCountsAndDeletes) {
    ASSERT_EQ(Open(path), 0) << err.str();
    const BSTR untouched = err.GetBSTR();
    const int32_t first = StoreVehicle(501, 1, 3, 4, 2);
    const int32_t second = StoreVehicle(502, 2, 2, 3, 1);
    const int32_t third = StoreVehicle(503, 1, 0, 4, 1);
    EXPECT_EQ(err.GetBSTR(), untouched); // successful calls leave the caller's text alone

    int32_t cid = 501, id = 0, style = 0, color = 0, archive = 0;
    ASSERT_EQ(db->GetVehicleID(err.InOut(), &cid, &id, &style, &color, &archive), 0);
    EXPECT_EQ(id, first);
    EXPECT_EQ(archive, 4096);
    int32_t anId = second;
    ASSERT_EQ(db->GetVehicleCID(err.InOut(), &anId, &cid, &style, &color, &archive), 0);
    EXPECT_EQ(cid, 502);
    EXPECT_EQ(style, 2);
    EXPECT_EQ(color, 3);

    int32_t num = 0, theCid = 501;
    ASSERT_EQ(db->GetVehicleDefectsCID(err.InOut(), &theCid, &num), 0);
    EXPECT_EQ(num, 3);
    int32_t slot = 2, type = 0;
    double p[9] = {};
    ASSERT_EQ(db->GetVehicleDefectData(err.InOut(), &slot, &p[0], &p[1], &p[2], &p[3], &p[4], &p[5], &p[6],
                                       &p[7], &p[8], &type),
              0);
    EXPECT_EQ(p[0], 2.0);
    EXPECT_EQ(p[1], 4.0);
    EXPECT_EQ(p[5], 1.0);
    EXPECT_EQ(p[8], 99999.0);
    EXPECT_EQ(type, 4);

    int32_t from = first, to = 0;
    ASSERT_EQ(db->GetNextID(err.InOut(), &from, &to), 0);
    EXPECT_EQ(to, second);
    ASSERT_EQ(db->GetPreviousID(err.InOut(), &from, &to), 0);
    EXPECT_EQ(to, third);

    // The count tables of the day the vehicles were stored, in the shift they were stored in.
    RawDb raw(path);
    const std::string where = " FROM Vehicles WHERE VehicleID = " + std::to_string(first);
    int32_t day = int32_t(raw.Int("SELECT Day" + where)), month = int32_t(raw.Int("SELECT Month" + where)),
            year = int32_t(raw.Int("SELECT Year" + where)),
            shift = int32_t(raw.Int("SELECT Shift" + where)) - 1;
    _variant_t status = db->getCountsFromDatabase1(err.InOut(), &day, &month, &year);
    EXPECT_EQ(status.vt, VT_I2);
    EXPECT_EQ(status.iVal, 0);
    status = db->getCountsFromDatabase3(err.InOut(), &day, &month, &year);
    EXPECT_EQ(status.vt, VT_I2);
    int32_t style0 = 0, zone1 = 1;
    _variant_t count = db->getCount1(&shift, &style0, &zone1);
    EXPECT_EQ(count.vt, VT_I4);
    EXPECT_EQ(count.lVal, 3);
    const int64_t sameShift = raw.Int("SELECT count(*) FROM Vehicles WHERE VehicleStyle = 1 AND Shift = " +
                                      std::to_string(shift + 1));
    EXPECT_EQ(db->getCount3(&shift, &style0).lVal, sameShift);

    _bstr_t when;
    EXPECT_EQ(db->Get_Date_Time(when.InOut()).vt, VT_EMPTY);
    EXPECT_GT(when.length(), 8u);

    int32_t gone = first;
    _variant_t deleted = db->Delete_Vehicle_ID(err.InOut(), &gone);
    EXPECT_EQ(deleted.vt, VT_I2);
    EXPECT_EQ(deleted.iVal, 0);
    EXPECT_EQ(db->GetVehicleCID(err.InOut(), &gone, &cid, &style, &color, &archive), -1);
    EXPECT_EQ(cid, 0);
    EXPECT_EQ(raw.Int("SELECT count(*) FROM Defects WHERE VehicleID = " + std::to_string(first)), 0);
    EXPECT_EQ(db->Close_Database(err.InOut()), 0);
    EXPECT_EQ(err.GetBSTR(), untouched);
}

TEST_F(ComponentTest, FailuresComeBackAsNumbersWithTextOrAsComErrors) {
    int32_t from = 1, to = 0;
    EXPECT_LT(db->GetNextID(err.InOut(), &from, &to), 0); // nothing opened yet
    EXPECT_NE(err.str(), "no error");

    EXPECT_LT(Open(folder.File("missing.sqlite")), 0);
    EXPECT_NE(err.str().find("missing.sqlite"), std::string::npos) << err.str();
    const std::string odd = NewDatabase(folder, "x;Provider=y;Data Source='z\".sqlite");
    ASSERT_EQ(Open(odd), 0) << err.str();

    from = INT_MAX;
    EXPECT_EQ(db->GetNextID(err.InOut(), &from, &to), 6);
    EXPECT_EQ(err.str(), "Overflow");
    int32_t slot = 501, type = -7;
    double p[9] = {};
    EXPECT_EQ(db->GetVehicleDefectData(err.InOut(), &slot, &p[0], &p[1], &p[2], &p[3], &p[4], &p[5], &p[6],
                                       &p[7], &p[8], &type),
              9);
    EXPECT_EQ(err.str(), "Subscript out of range: defect 501 is beyond the 0 defects loaded");
    EXPECT_EQ(type, -7);

    int32_t s = 3, t = 0, z = 0;
    try {
        db->getCount1(&s, &t, &z);
        ADD_FAILURE() << "no _com_error";
    } catch (const _com_error& e) {
        EXPECT_EQ(e.Error(), HRESULT_FROM_RUNTIME_ERROR(9));
        EXPECT_EQ(e.Description(), "Subscript out of range");
    }

    // A vehicle that cannot be stored takes its defects with it.
    RawDb(odd).Exec(
        "CREATE TRIGGER NoVehicles BEFORE INSERT ON Vehicles BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    int32_t cid = 9, zero = 0, style = 1, id = 0;
    VARIANT_BOOL rerun = VARIANT_FALSE;
    EXPECT_LT(db->Store_Vehicle(&cid, &zero, &zero, &zero, &zero, &zero, &zero, &style, &zero, &rerun, &id,
                                &zero, err.InOut()),
              0);
    EXPECT_NE(err.str().find("refused"), std::string::npos);
    double d = 1.0;
    int32_t type4 = 4, zone = 1;
    db->Store_Defect(&id, &type4, &d, &zone, &d, &d, &d, &d, &d, &d, &d, &d, &d, err.InOut());
    EXPECT_NE(db->Commit_Defects(err.InOut()), 0);
    EXPECT_EQ(RawDb(odd).Int("SELECT count(*) FROM Defects"), 0);
}

TEST_F(ComponentTest, LateBoundCallsReachTheSameMethods) {
    auto dispatch = _com_ptr_t<IDispatch>::QueryFrom(db.GetInterfacePtr());
    com::DispatchDriver driver(dispatch.GetInterfacePtr());
    char16_t name[] = u"getcountsfromdatabase3";
    char16_t* names[] = {name};
    DISPID id = 0;
    ASSERT_EQ(dispatch->GetIDsOfNames(IID{}, names, 1, 0, &id), S_OK);
    EXPECT_EQ(id, DISPID_getCountsFromDatabase3);

    _bstr_t file(path);
    VARIANT a{}, b{};
    a.vt = VT_BYREF | VT_BSTR, a.pbstrVal = file.InOut();
    b.vt = VT_BYREF | VT_BSTR, b.pbstrVal = err.InOut();
    EXPECT_EQ(driver.Call(DISPID_Open_Database, {a, b}).ToI4(), 0);
    StoreVehicle(1, 1, 0, 4, 1);
    StoreVehicle(2, 1, 0, 4, 1);

    int32_t from = 1, to = 0;
    VARIANT f{}, t{};
    f.vt = VT_BYREF | VT_I4, f.plVal = &from;
    t.vt = VT_BYREF | VT_I4, t.plVal = &to;
    EXPECT_EQ(driver.Call(DISPID_GetNextID, {b, f, t}).ToI4(), 0);
    EXPECT_EQ(to, 2);
    // Values passed by value are accepted; what the method writes to them is not seen.
    EXPECT_EQ(driver.Call(DISPID_GetPreviousID, {b, _variant_t(int32_t(2)), _variant_t(int32_t(0))}).ToI4(),
              0);

    try {
        driver.Call(DISPID_getCount3, {_variant_t(int32_t(0)), _variant_t(int32_t(21))});
        ADD_FAILURE() << "no _com_error";
    } catch (const _com_error& e) {
        EXPECT_EQ(e.Description(), "Subscript out of range");
    }
    EXPECT_THROW(driver.Call(DISPID_GetNextID, {b, f}), _com_error);
}

} // namespace
