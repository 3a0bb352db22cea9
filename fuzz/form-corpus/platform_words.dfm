object Panel: TForm
  Left = 10
  Top = 20
  Width = 200
  Height = 60
  Color = clWindow
  object Level: Tdbmeter
    Left = 4
    Top = 4
    Width = 190
    Height = 20
    BevelStyle = bvRaised
    BevelWidth = 2
    GreenColor = clLime
    Greens = 8
    GreenMax = 60
    GreenBack = clBtnFace
    YellowColor = clYellow
    Yellows = 3
    YellowMax = 25
    YellowBack = 1193046
    RedColor = clRed
    Reds = 2
    RedMax = 15
    RedBack = $00C0DCC0
    ShowJustOne = True
    SepWidth = 1
    SepColor = -16777201
    Style = dsVertical
    Direction = ddLeftUp
    Position = 70
    DragCursor = crHandPoint
    Visible = False
  end
  object Spacer: Tdbmeter
    BevelStyle = bvSpace
    Style = 0
    DragCursor = crSize
    DragMode = dmAutomatic
  end
  object Recorder: TSonolog
    RecordingLevel = 5
  end
end
