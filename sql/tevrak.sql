/* Declarations of the Tevrak functions for any database that uses them:
     isql-fb -i tevrak.sql <database>
   The server finds the module as 'tevrak' in a folder its UdfAccess setting allows.
   Dates are integers YYYYMMDD, times HHMMSS. Integers go by reference, as the module expects.
   Text arguments are CHARACTER SET NONE: the module works on bytes, and this lets any byte
   string in and out unchanged. Each LeftStr buffer is as large as its source, so no call can
   overrun it. */

-- Days from the first date to the second: DayOfTwo(20240131, 20240301) = 30.
DECLARE EXTERNAL FUNCTION DayOfTwo
  INTEGER, INTEGER
  RETURNS INTEGER BY VALUE
  ENTRY_POINT 'DayOfTwo' MODULE_NAME 'tevrak';

-- Week of the year, Sunday to Saturday, week 1 holding 1 January: WeekOfyear(20240107) = 2.
DECLARE EXTERNAL FUNCTION WeekOfyear
  INTEGER
  RETURNS INTEGER BY VALUE
  ENTRY_POINT 'WeekOfyear' MODULE_NAME 'tevrak';

-- The date moved back by a number of days: DecDay(20240301, 1) = 20240229.
DECLARE EXTERNAL FUNCTION DecDay
  INTEGER, INTEGER
  RETURNS INTEGER BY VALUE
  ENTRY_POINT 'DecDay' MODULE_NAME 'tevrak';

-- The date moved forward by a number of days: IncDay(20240131, 30) = 20240301.
DECLARE EXTERNAL FUNCTION IncDay
  INTEGER, INTEGER
  RETURNS INTEGER BY VALUE
  ENTRY_POINT 'IncDay' MODULE_NAME 'tevrak';

-- The date moved back by months, day kept: DecMonth(20240331, 1) = 20240231.
DECLARE EXTERNAL FUNCTION DecMonth
  INTEGER, INTEGER
  RETURNS INTEGER BY VALUE
  ENTRY_POINT 'DecMonth' MODULE_NAME 'tevrak';

-- The date moved forward by months, day kept: IncMonth(20241215, 1) = 20250115.
DECLARE EXTERNAL FUNCTION IncMonth
  INTEGER, INTEGER
  RETURNS INTEGER BY VALUE
  ENTRY_POINT 'IncMonth' MODULE_NAME 'tevrak';

-- The server's local time of day as HHMMSS: 93015 at 09:30:15.
DECLARE EXTERNAL FUNCTION NowTime
  RETURNS INTEGER BY VALUE
  ENTRY_POINT 'NowTime' MODULE_NAME 'tevrak';

-- The server's local date as YYYYMMDD.
DECLARE EXTERNAL FUNCTION NowDate
  RETURNS INTEGER BY VALUE
  ENTRY_POINT 'NowDate' MODULE_NAME 'tevrak';

-- The digits cut as YYYY-MM-DD, without any date check: IntToDateStr(20240131) = '2024-01-31'.
DECLARE EXTERNAL FUNCTION IntToDateStr
  INTEGER
  RETURNS CSTRING(11) FREE_IT
  ENTRY_POINT 'IntToDateStr' MODULE_NAME 'tevrak';

-- Hands a text to the program that holds the class name; the result is its handle, 0 if none.
DECLARE EXTERNAL FUNCTION SendData
  CSTRING(255) CHARACTER SET NONE, CSTRING(32000) CHARACTER SET NONE
  RETURNS INTEGER BY VALUE
  ENTRY_POINT 'SendData' MODULE_NAME 'tevrak';

-- The first N bytes of a text: LeftStr('abcdef', 3) = 'abc'.
DECLARE EXTERNAL FUNCTION LeftStr
  CSTRING(32000) CHARACTER SET NONE, INTEGER, CSTRING(32000) CHARACTER SET NONE
  RETURNS PARAMETER 3
  ENTRY_POINT 'LeftStr' MODULE_NAME 'tevrak';

-- The server's millisecond tick count, its low 32 bits read as a signed integer.
DECLARE EXTERNAL FUNCTION GetTick
  RETURNS INTEGER BY VALUE
  ENTRY_POINT 'GetTick' MODULE_NAME 'tevrak';

-- Appends the line and CR LF to a file on the server; 0 when written, -1 on any failure.
DECLARE EXTERNAL FUNCTION SaveLog
  CSTRING(1024) CHARACTER SET NONE, CSTRING(32000) CHARACTER SET NONE
  RETURNS INTEGER BY VALUE
  ENTRY_POINT 'SaveLog' MODULE_NAME 'tevrak';
