-- Vehicle database: one row per stored vehicle (scan) and one row per stored defect.
-- Keys are auto-numbered and never reused, so a deleted vehicle's id is not given to another.

CREATE TABLE Vehicles (
    VehicleID               INTEGER PRIMARY KEY AUTOINCREMENT,
    CID                     INTEGER,
    ProcessState            INTEGER,
    VehicleColor            INTEGER,
    NumRepairableDefects    INTEGER,
    NumNonRepairableDefects INTEGER,
    VehicleFinishType       INTEGER,
    VehicleOptions          INTEGER,
    VehicleStyle            INTEGER,
    BoothNumber             INTEGER,
    IsReRun                 INTEGER,   -- 1 yes, 0 no
    DateScanned             TEXT,      -- local time, 'YYYY-MM-DD HH:MM:SS'
    Day                     INTEGER,
    Month                   INTEGER,
    Year                    INTEGER,
    Hour                    INTEGER,
    Weekday                 INTEGER,   -- 1 Sunday .. 7 Saturday
    Shift                   INTEGER,   -- 1 from 05:00 to 16:59, else 2
    FiducialsArchivePosition INTEGER,
    -- Set by the vehicle record view, never by the component.
    VIN                     TEXT,
    DateRepaired            TEXT,
    RepairCycleTime         INTEGER,
    RepairPlanTime          INTEGER,
    TPPFullPath             TEXT
);

CREATE TABLE Defects (
    DefectID                INTEGER PRIMARY KEY AUTOINCREMENT,
    VehicleID               INTEGER,
    DefectBCPositionX       REAL,
    DefectBCPositionY       REAL,
    DefectBCPositionZ       REAL,
    DefectBCNormalVectorX   REAL,
    DefectBCNormalVectorY   REAL,
    DefectBCNormalVectorZ   REAL,
    RepairMaskEdgeX         REAL,
    RepairMaskEdgeY         REAL,
    RepairMaskEdgeZ         REAL,
    repairArea              REAL,
    RepairType              INTEGER,   -- 3 not repairable (scanner band), 4 repairable (tool area)
    MaskZoneIndex           INTEGER    -- repair zone, from 1
);

CREATE INDEX DefectsByVehicle ON Defects (VehicleID);
CREATE INDEX VehiclesByCID ON Vehicles (CID);
CREATE INDEX VehiclesByDate ON Vehicles (Year, Month, Day);
