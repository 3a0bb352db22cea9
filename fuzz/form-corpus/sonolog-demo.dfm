object DemoForm: TForm
  Left = 0
  Top = 0
  Width = 240
  Height = 40
  Color = 15790320
  object Meter: Tdbmeter
    Left = 8
    Top = 8
    Width = 224
    Height = 24
    BevelStyle = 1
    BevelWidth = 1
    GreenColor = 65280
    Greens = 3
    GreenMax = 50
    GreenBack = 8421504
    YellowColor = 65535
    Yellows = 2
    YellowMax = 25
    YellowBack = 8421504
    RedColor = 255
    Reds = 1
    RedMax = 25
    RedBack = 8421504
    ShowJustOne = False
    SepWidth = 1
    SepColor = 12632256
    Style = dsHorizontal
    Direction = ddRightDown
    Position = 91
    DragCursor = -12
    DragMode = dmManual
    Visible = True
  end
  object Recorder: TSonolog
    RecordingLevel = 5
  end
  object Sounds: TSqliteDataSet
    DatabaseName = './sonolog-demo.db'
    TableName = 'sounds'
    Active = True
  end
  object SoundsSource: TDataSource
    DataSet = Sounds
  end
  object StoredSound: TSonologDb
    RecordingLevel = 5
    DataField = 'sound'
    Datasource = SoundsSource
  end
end
